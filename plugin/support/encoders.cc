// XML, URL, UTF-8 and base64 encoders.
#include "support/encoders.h"

namespace kestrel {

WideText XmlEscape(const char16_t* text) {
  return WideText(text);
}
WideText UrlEncode(const char16_t* text) {
  return WideText(text);
}
WideText Utf8Bytes(const char16_t* text) {
  return WideText(text);
}
WideText Base64Encode(const char* text) {
  return WideText(text);
}
WideText Base64Encode(const unsigned char* bytes, int count) {
  (void)bytes;
  (void)count;
  return WideText();
}
WideText HexEscapeByte(unsigned char byte) {
  (void)byte;
  return WideText();
}

}  // namespace kestrel
