#include <errno.h>
#include <string.h>

#include "platform/system_error.h"

namespace tapewell {

std::string SystemErrorText(int code) {
  char buf[256];
  // The GNU strerror_r returns the text, which need not be in buf.
  return strerror_r(code, buf, sizeof buf);
}

std::string StartErrorText(int code) {
  if (code == E2BIG) {
    return "the recorder's parameters are too long for the system to pass on (" +
           SystemErrorText(code) + "); shorten them";
  }
  return SystemErrorText(code);
}

}  // namespace tapewell
