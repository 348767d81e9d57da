/*
 * Gives error codes their wording, with a special text for an overlong command line.
 */
#include <windows.h>

#include "platform/system_error.h"
#include "platform/wide_text_win.h"

namespace tapewell {

std::string SystemErrorText(int code) {
  // The cast selects the unsigned long overload; an int argument would call this function again.
  return SystemErrorText(static_cast<unsigned long>(code));
}

std::string StartErrorText(int code) {
  // CreateProcess refuses a command line past 32,767 characters so.
  if (code == ERROR_FILENAME_EXCED_RANGE) {
    return "the recorder's parameters are too long for the system to pass on (" +
           SystemErrorText(code) + "); shorten them";
  }
  return SystemErrorText(code);
}

}  // namespace tapewell
