// URL decoding: "+" is a blank, "%" escapes are decoded as UTF-8 where they
// form a valid sequence and as Latin-1 bytes where they do not.
#include <string>

#include "support/encoders.h"
#include "support/hex_digits.h"

namespace kestrel {
namespace {

struct Escape {
  int value = -1;  // -1: no escape here
  int width = 0;   // units covered: 2 ("%x") or 3 ("%xx")
};

// The escape at `p` (which points at a "%" in a NUL-terminated text). The
// NUL is not a digit, so nothing past it is read.
Escape ReadEscape(const char16_t* p) {
  int d1 = hex::DigitValue(p[1]);
  if (d1 < 0) return {};
  int d2 = hex::DigitValue(p[2]);
  if (d2 < 0) return {d1, 2};
  return {d1 * 16 + d2, 3};
}

// A continuation byte escape at `p`: its value (0x80 to 0xBF) or -1.
int ReadContinuation(const char16_t* p) {
  if (*p != u'%') return -1;
  Escape e = ReadEscape(p);
  return (e.width == 3 && e.value >= 0x80 && e.value <= 0xBF) ? e.value : -1;
}

}  // namespace

char16_t DecodePercentSequence(const char16_t*& position) {
  const char16_t* p = position;
  if (*p == 0) return 0;
  if (*p != u'%') {
    ++position;
    return *p;
  }
  Escape lead = ReadEscape(p);
  if (lead.value < 0) {
    ++position;
    return u'%';
  }
  const char16_t* after = p + lead.width;
  int v = lead.value;
  if (v < 0x80) {
    position = after;
    return static_cast<char16_t>(v);
  }
  int needed = (v >= 0xC0 && v <= 0xDF)   ? 1
               : (v >= 0xE0 && v <= 0xEF) ? 2
               : (v >= 0xF0 && v <= 0xF7) ? 3
                                          : 0;
  int c[3] = {0, 0, 0};
  const char16_t* q = after;
  bool valid = needed > 0;
  for (int i = 0; valid && i < needed; ++i) {
    c[i] = ReadContinuation(q);
    if (c[i] < 0) {
      valid = false;
    } else {
      q += 3;
    }
  }
  if (!valid) {
    position = after;
    return static_cast<char16_t>(v);
  }
  position = q;
  switch (needed) {
    case 1:
      return static_cast<char16_t>(((v & 0x1F) << 6) | (c[0] & 0x3F));
    case 2:
      return static_cast<char16_t>(((v & 0x0F) << 12) | ((c[0] & 0x3F) << 6) | (c[1] & 0x3F));
    default:  // four-byte sequence: only the low 16 bits of the code point
      return static_cast<char16_t>(((c[0] & 0x0F) << 12) | ((c[1] & 0x3F) << 6) | (c[2] & 0x3F));
  }
}

// Every escape covers at least two units and yields one, so the output is
// never longer than the input.
WideText UrlDecode(const char16_t* text) {
  if (text == nullptr || *text == 0) return WideText();
  std::size_t n = std::char_traits<char16_t>::length(text);
  if (n > sys_string_detail::kMaxUnits) throw std::bad_alloc();
  WideText result;
  char16_t* begin = result.GetBuffer(static_cast<int>(n));
  char16_t* out = begin;
  const char16_t* p = text;
  while (*p != 0) {
    char16_t u = *p;
    if (u == u'%') {
      *out++ = DecodePercentSequence(p);
    } else {
      *out++ = u == u'+' ? u' ' : u;
      ++p;
    }
  }
  result.SetLength(static_cast<int>(out - begin));
  return result;
}

}  // namespace kestrel
