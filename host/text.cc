// UTF-8 and UTF-16.
#include "text.h"

#include <cstdio>

namespace kestrel::host {
namespace {

// Writes one to four bytes, the lead byte holding the top bits and the others six bits each:
// U+00E9 gives C3 (0xC0 | 3) and A9 (0x80 | 0x29). Callers replace or escape lone surrogates
// beforehand.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point at `i` (advancing i); -1 for a lone surrogate.
long NextCodePoint(std::u16string_view text, std::size_t& i) {
  // `i` must be inside the text.
  char16_t u = text[i++];
  // A high surrogate at the end of the text has no partner to read, hence the check of `i` before
  // text[i].
  if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    char16_t low = text[i++];
    // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<long>(u) - 0xD800) << 10) + (low - 0xDC00);
  }
  // One unit has been consumed, so the next one is still read as a character of its own.
  if (u >= 0xD800 && u <= 0xDFFF) return -1;
  return u;
}

}  // namespace

// The lead byte tells how many bytes follow (`need`) and supplies the top bits of `c`.
std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t need;
    char32_t c;
    if (b < 0x80) {
      need = 0;
      c = b;
    } else if ((b >> 5) == 6) {
      need = 1;
      c = b & 0x1Fu;
    } else if ((b >> 4) == 14) {
      need = 2;
      c = b & 0x0Fu;
    } else if ((b >> 3) == 30) {
      need = 3;
      c = b & 0x07u;
    } else {
      // A continuation byte without a lead, or a byte that fits no lead pattern.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // False when the text ends inside the sequence, which keeps the loop from reading past the
    // end.
    bool ok = i + need < text.size();
    for (std::size_t k = 1; ok && k <= need; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3Fu);
    }
    // Skips just the lead byte and looks at the rest again: E2 82 41 gives two U+FFFD and then A,
    // so the good character is not lost.
    if (!ok) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += need + 1;
    // Beyond 16 bits the character becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
    // splits into D83D and DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    long c = NextCodePoint(text, i);
    AppendUtf8(out, c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    // Keeps the start, because NextCodePoint moves `i` and its -1 no longer tells which surrogate
    // it met.
    std::size_t at = i;
    long c = NextCodePoint(text, i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0 || c < 0x20 || c == 0x7F) {
          // Six characters and the terminating zero fit. The escaped characters are single units,
          // so text[at] is the whole character.
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(text[at]));
          out += buffer;
        } else {
          AppendUtf8(out, static_cast<char32_t>(c));
        }
    }
  }
  return out + "\"";
}

// Digits and the minus sign are ASCII, so copying them one by one is a correct conversion.
std::u16string Decimal(long long value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace kestrel::host
