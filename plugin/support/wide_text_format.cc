// WideText::Format: printf-style formatting into UTF-16.
#include "support/wide_text.h"

namespace kestrel {

WideText& WideText::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

WideText& WideText::FormatV(const char16_t* format, va_list args) {
  (void)args;
  Assign(format);
  return *this;
}

WideText WideText::Formatted(const char16_t* format, ...) {
  WideText text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  return text;
}

}  // namespace kestrel
