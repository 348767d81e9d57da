// Text encoders and decoders for the plug-in's boundaries: XML names, URL
// encoding of form data, UTF-8 bytes, base64 for authorization headers.
//
// Every wide input is a C string: it ends at its first NUL unit; null or empty
// gives the empty text. A "UTF-8 byte text" is a WideText whose units each
// hold one byte (0 to 255) of a UTF-8 encoding. Every unit is encoded on its
// own (the halves of a surrogate pair become two three-byte sequences).
#ifndef KESTREL_SUPPORT_ENCODERS_H_
#define KESTREL_SUPPORT_ENCODERS_H_

#include "support/wide_text.h"

namespace kestrel {

// UTF-8 byte text with &quot; &amp; &apos; &lt; &gt; for the five XML specials.
WideText XmlEscape(const char16_t* text);
// Blank, ASCII letters and digits are copied; every other unit becomes its
// UTF-8 bytes as lower-case %xx escapes.
WideText UrlEncode(const char16_t* text);
// "+" becomes a blank, "%" starts DecodePercentSequence, the rest is copied.
WideText UrlDecode(const char16_t* text);
// The UTF-8 bytes of each unit, one unit per byte.
WideText Utf8Bytes(const char16_t* text);
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of the
// bytes before the NUL, or of `count` bytes (negative or null: empty).
WideText Base64Encode(const char* text);
WideText Base64Encode(const unsigned char* bytes, int count);
// "%" and the two lower-case hex digits of `byte`.
WideText HexEscapeByte(unsigned char byte);

// Decodes the escape at `*position` (which points at a "%" inside a
// NUL-terminated text) and advances `*position` past what it used: the value
// of one %x or %xx escape below 0x80, the unit of a UTF-8 sequence of escapes
// (only its low 16 bits for four-byte sequences), the byte value itself when
// no valid sequence follows, or "%" when no escape starts there (then the
// position moves by one). At a NUL it returns 0 and does not move; at any
// other unit it returns that unit and moves by one.
char16_t DecodePercentSequence(const char16_t*& position);

inline WideText XmlEscape(const WideText& text) {
  return XmlEscape(text.Data());
}
inline WideText UrlEncode(const WideText& text) {
  return UrlEncode(text.Data());
}
inline WideText UrlDecode(const WideText& text) {
  return UrlDecode(text.Data());
}
inline WideText Utf8Bytes(const WideText& text) {
  return Utf8Bytes(text.Data());
}

}  // namespace kestrel

#endif  // KESTREL_SUPPORT_ENCODERS_H_
