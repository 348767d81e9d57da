// URL decoding.
#include "support/encoders.h"

namespace kestrel {

WideText UrlDecode(const char16_t* text) {
  return WideText(text);
}

char16_t DecodePercentSequence(const char16_t*& position) {
  if (*position == 0) return 0;
  return *position++;
}

}  // namespace kestrel
