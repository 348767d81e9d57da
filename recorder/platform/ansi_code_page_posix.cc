#include "platform/ansi_code_page.h"

namespace tapewell {

// There is no ANSI code page here: the recorder's bytes are read as UTF-8.
bool AnsiToUtf8(std::string_view, std::string*) {
  return false;
}

}  // namespace tapewell
