// Parsing of a command request: optional white space, the alias up to the
// first ".", the command name up to the first ",", optional white space, then
// a packed list: the return variable, then argument name/value pairs.
#ifndef KESTREL_FRAMEWORK_REQUEST_H_
#define KESTREL_FRAMEWORK_REQUEST_H_

#include <utility>
#include <vector>

#include "kestrel/sys_string.h"
#include "support/wide_text.h"

namespace kestrel {

struct ParsedRequest {
  WideText alias;    // as written; the look-up builds the key
  WideText command;  // as written
  WideText returnVariable;
  std::vector<std::pair<WideText, WideText>> arguments;  // in request order
};

// Parses `length` units of `request`. Never fails: missing pieces are empty
// and a malformed packed list reads as its decoder specifies.
ParsedRequest ParseRequest(const char16_t* request, int length);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_REQUEST_H_
