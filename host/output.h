// Output of kestrel-host: whole lines, never interleaved between the main
// thread and the window's reader thread.
#ifndef KESTREL_HOST_OUTPUT_H_
#define KESTREL_HOST_OUTPUT_H_

#include <string>

namespace kestrel::host {

// Writes `line` and a line feed to standard output and flushes.
void PrintLine(const std::string& line);
// Writes `line` and a line feed to standard error.
void PrintError(const std::string& line);

}  // namespace kestrel::host

#endif  // KESTREL_HOST_OUTPUT_H_
