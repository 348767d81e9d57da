// Locked line output.
#include "output.h"

#include <cstdio>
#include <mutex>

namespace kestrel::host {
namespace {

// Both print functions hold this one mutex while they write, so a line on either stream is
// complete before another starts.
std::mutex& OutputMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(OutputMutex());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintError(const std::string& line) {
  std::lock_guard<std::mutex> lock(OutputMutex());
  // Pushes out pending standard output first, so that the error does not overtake it when both
  // streams share a terminal.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace kestrel::host
