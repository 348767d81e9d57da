// XML, URL, UTF-8 and base64 encoders. Each sizes its output exactly in a
// first pass and fills it in a second, so that large inputs cost one
// allocation.
#include "support/encoders.h"

#include <array>
#include <cstring>
#include <string>

#include "support/hex_digits.h"

namespace kestrel {
namespace {

// Units before the NUL, or 0 for null.
std::size_t InputLength(const char16_t* text) {
  return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

// Must agree with PutUtf8 for every unit: the sizing passes add up these counts and the filling
// passes write without a bounds check. The result is never 4, as a surrogate half counts as a
// three-byte unit of its own.
int Utf8Size(char16_t u) {
  return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
}

// Writes the UTF-8 bytes of one unit, one byte per output unit.
char16_t* PutUtf8(char16_t* out, char16_t u) {
  // The range of the unit picks one, two or three bytes, with the lead byte first. For example
  // U+20AC gives 0xE2 0x82 0xAC.
  if (u < 0x80) {
    *out++ = u;
  } else if (u < 0x800) {
    *out++ = static_cast<char16_t>(0xC0 | (u >> 6));
    *out++ = static_cast<char16_t>(0x80 | (u & 0x3F));
  } else {
    *out++ = static_cast<char16_t>(0xE0 | (u >> 12));
    *out++ = static_cast<char16_t>(0x80 | ((u >> 6) & 0x3F));
    *out++ = static_cast<char16_t>(0x80 | (u & 0x3F));
  }
  return out;
}

// "%xx" of every byte value, ready to copy.
struct EscapeTable {
  char16_t units[256][3];
};
constexpr EscapeTable BuildEscapes() {
  EscapeTable table{};
  for (unsigned b = 0; b < 256; ++b) {
    table.units[b][0] = u'%';
    table.units[b][1] = static_cast<char16_t>(hex::kLowerDigits[b >> 4]);
    table.units[b][2] = static_cast<char16_t>(hex::kLowerDigits[b & 0xF]);
  }
  return table;
}
constexpr EscapeTable kEscapes = BuildEscapes();

// Writes exactly three units with no NUL and returns the position after them, so calls can be
// chained.
char16_t* PutEscape(char16_t* out, unsigned byte) {
  const char16_t* escape = kEscapes.units[byte & 0xFF];
  out[0] = escape[0];
  out[1] = escape[1];
  out[2] = escape[2];
  return out + 3;
}

// Totals are summed in 64 bits and checked here before they are narrowed, so an oversized result
// ends in bad_alloc instead of a wrapped, too small buffer.
int CheckedTotal(long long total) {
  if (total > static_cast<long long>(sys_string_detail::kMaxUnits)) throw std::bad_alloc();
  return static_cast<int>(total);
}

// Units that UrlEncode copies unchanged: blank, ASCII letters and digits.
constexpr std::array<bool, 128> BuildUrlSafe() {
  // "+" stays false and is written as %2b; copied unchanged, it would come back from UrlDecode as
  // a blank.
  std::array<bool, 128> safe{};
  safe[' '] = true;
  for (int c = '0'; c <= '9'; ++c) safe[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) safe[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) safe[static_cast<std::size_t>(c)] = true;
  return safe;
}
constexpr std::array<bool, 128> kUrlSafe = BuildUrlSafe();

// Null means the unit has no entity and the caller writes its UTF-8 bytes instead.
const char16_t* XmlEntity(char16_t u) {
  switch (u) {
    case u'"':
      return u"&quot;";
    case u'&':
      return u"&amp;";
    case u'\'':
      return u"&apos;";
    case u'<':
      return u"&lt;";
    case u'>':
      return u"&gt;";
    default:
      return nullptr;
  }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Both passes make the same choice for each unit, so the fill ends exactly at the allocated size:
// "a<" followed by U+00E9 counts 1 + 4 + 2 = 7 units.
WideText XmlEscape(const char16_t* text) {
  std::size_t n = InputLength(text);
  long long total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t* entity = XmlEntity(text[i]);
    total += entity ? static_cast<long long>(std::char_traits<char16_t>::length(entity))
                    : Utf8Size(text[i]);
  }
  WideText result;
  char16_t* out = result.Allocate(CheckedTotal(total));
  for (std::size_t i = 0; i < n; ++i) {
    if (const char16_t* entity = XmlEntity(text[i])) {
      while (*entity != 0) *out++ = *entity++;
    } else {
      out = PutUtf8(out, text[i]);
    }
  }
  return result;
}

namespace {

// What UrlEncode writes for each ASCII unit: the unit itself or its escape.
struct AsciiEncoding {
  char16_t units[3];
  int length;
};
constexpr std::array<AsciiEncoding, 128> BuildAsciiEncodings() {
  std::array<AsciiEncoding, 128> table{};
  for (unsigned u = 0; u < 128; ++u) {
    if (kUrlSafe[u]) {
      // The two zeros are filler: UrlEncode stores all three units but advances by one, so the
      // next write covers them.
      table[u] = {{static_cast<char16_t>(u), 0, 0}, 1};
    } else {
      table[u] = {{kEscapes.units[u][0], kEscapes.units[u][1], kEscapes.units[u][2]}, 3};
    }
  }
  return table;
}
// Built from kUrlSafe and kEscapes, which must therefore be defined above it.
constexpr std::array<AsciiEncoding, 128> kAsciiEncodings = BuildAsciiEncodings();

}  // namespace

WideText UrlEncode(const char16_t* text) {
  // One pass finds both the end of the input and the output's size.
  std::size_t n = 0;
  long long total = 0;
  if (text != nullptr) {
    for (char16_t u; (u = text[n]) != 0; ++n) {
      // Each UTF-8 byte takes three units as an escape, hence 2 * 3 = 6 and 3 * 3 = 9.
      total += u < 0x80 ? kAsciiEncodings[u].length : (u < 0x800 ? 6 : 9);
    }
  }
  WideText result;
  // Two spare units let every ASCII unit be written as three, branch-free.
  char16_t* out = result.Allocate(CheckedTotal(total + 2));
  for (std::size_t i = 0; i < n; ++i) {
    char16_t u = text[i];
    if (u < 0x80) {
      const AsciiEncoding& e = kAsciiEncodings[u];
      out[0] = e.units[0];
      out[1] = e.units[1];
      out[2] = e.units[2];
      out += e.length;
    } else if (u < 0x800) {
      // For U+00F6 the two bytes are 0xC3 and 0xB6, written as "%c3%b6".
      out = PutEscape(out, 0xC0u | (u >> 6));
      out = PutEscape(out, 0x80u | (u & 0x3Fu));
    } else {
      out = PutEscape(out, 0xE0u | (u >> 12));
      out = PutEscape(out, 0x80u | ((u >> 6) & 0x3Fu));
      out = PutEscape(out, 0x80u | (u & 0x3Fu));
    }
  }
  // Cuts off the two spare units, which may hold filler from a copied last unit.
  result.SetLength(static_cast<int>(total));
  return result;
}

WideText Utf8Bytes(const char16_t* text) {
  std::size_t n = 0;
  long long total = 0;
  if (text != nullptr) {
    for (; text[n] != 0; ++n) total += Utf8Size(text[n]);
  }
  WideText result;
  char16_t* out = result.Allocate(CheckedTotal(total));
  for (std::size_t i = 0; i < n; ++i) out = PutUtf8(out, text[i]);
  return result;
}

WideText Base64Encode(const char* text) {
  if (text == nullptr) return WideText();
  std::size_t n = std::strlen(text);
  // The length must fit the int parameter of the overload below.
  if (n > 0x7FFFFFFF) throw std::bad_alloc();
  return Base64Encode(reinterpret_cast<const unsigned char*>(text), static_cast<int>(n));
}

WideText Base64Encode(const unsigned char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return WideText();
  // Rounds up to whole groups of three bytes, four units each: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Widening first keeps the + 2 from overflowing.
  long long total = (static_cast<long long>(count) + 2) / 3 * 4;
  WideText result;
  char16_t* out = result.Allocate(CheckedTotal(total));
  int i = 0;
  for (; i + 3 <= count; i += 3) {
    // Three bytes form 24 bits, read as four 6-bit indexes from the top: "Man" is 0x4D616E, giving
    // 19, 22, 5, 46 and so "TWFu".
    unsigned group = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    *out++ = static_cast<char16_t>(kBase64[(group >> 18) & 0x3F]);
    *out++ = static_cast<char16_t>(kBase64[(group >> 12) & 0x3F]);
    *out++ = static_cast<char16_t>(kBase64[(group >> 6) & 0x3F]);
    *out++ = static_cast<char16_t>(kBase64[group & 0x3F]);
  }
  int rest = count - i;
  // One or two bytes remain; the missing low bits stay zero and "=" fills the group: "M" gives
  // "TQ==", "Ma" gives "TWE=".
  if (rest > 0) {
    unsigned group = unsigned{bytes[i]} << 16;
    if (rest == 2) group |= unsigned{bytes[i + 1]} << 8;
    *out++ = static_cast<char16_t>(kBase64[(group >> 18) & 0x3F]);
    *out++ = static_cast<char16_t>(kBase64[(group >> 12) & 0x3F]);
    *out++ = rest == 2 ? static_cast<char16_t>(kBase64[(group >> 6) & 0x3F]) : u'=';
    *out++ = u'=';
  }
  return result;
}

WideText HexEscapeByte(unsigned char byte) {
  char16_t escape[3];
  // The array gets no NUL, so the length is passed along explicitly.
  PutEscape(escape, byte);
  return WideText(escape, 3);
}

}  // namespace kestrel
