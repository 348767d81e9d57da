// Request header text: CR/LF separated "Name: value" lines.
#ifndef KESTREL_PLATFORM_HTTP_HEADER_TEXT_H_
#define KESTREL_PLATFORM_HTTP_HEADER_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/inet_status.h"

namespace kestrel::inet {

struct HeaderLine {
  std::string name;  // as written
  std::string line;  // the whole line as written, without line end
  bool empty_value = false;
};

// Splits `text` at CR, LF or CR LF and appends each non-empty line to `out`.
// kErrorHttpInvalidHeader (and nothing appended) when a line has no ':' or a
// name that is not an HTTP token, or holds a NUL byte.
Status ParseHeaderText(std::string_view text, std::vector<HeaderLine>* out);

// Appends `line` to `lines`, replacing an earlier line of the same name.
void PutHeaderLine(std::vector<HeaderLine>* lines, HeaderLine line);

// True when one of `lines` is called `name` (ASCII case ignored).
bool HasHeader(const std::vector<HeaderLine>& lines, std::string_view name);

// True when `text` is a non-empty HTTP token (method and header names).
bool IsToken(std::string_view text);

}  // namespace kestrel::inet

#endif  // KESTREL_PLATFORM_HTTP_HEADER_TEXT_H_
