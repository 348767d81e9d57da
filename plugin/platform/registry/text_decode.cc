/*
 * Turns the raw bytes of a registry file into UTF-16 text. The *Into functions do the work in the
 * caller's buffer, and the others wrap them with a fresh string. None reports an error: malformed
 * UTF-8 becomes replacement characters and UTF-16 units are copied unchecked. A byte order mark in
 * UTF-8 or UTF-16 input is not skipped but comes out as U+FEFF.
 */
#include "platform/registry/text_decode.h"

#include "platform/codepage/codepage.h"

namespace kestrel::reg_detail {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

void DecodeWindows1252Into(std::span<const uint8_t> bytes, std::u16string* out) {
  // One unit per byte, sized beforehand because the conversion writes through a plain pointer.
  out->resize(bytes.size());
  codepage::AnsiToWide(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out->data());
}

void DecodeUtf8Into(std::span<const uint8_t> bytes, std::u16string* out) {
  out->clear();
  // Enough for any input, since no sequence yields more units than it has bytes; four bytes give
  // two.
  out->reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out->push_back(b);
      ++i;
      continue;
    }
    // Stays 0 for bytes that cannot start a sequence: stray continuation bytes, C0, C1, and F5
    // upwards.
    std::size_t len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1Fu, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0Fu, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07u, min = 0x10000;
    }
    bool ok = len != 0 && n - i >= len;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = IsContinuation(bytes[i + k]);
      cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not well formed.
    ok = ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      out->push_back(kReplacement);
      // Moves on by one byte only, so the bytes after a bad lead are looked at again: E2 82 41
      // gives two U+FFFD and then "A".
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
}

void DecodeUtf16LeInto(std::span<const uint8_t> bytes, std::u16string* out) {
  out->resize(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    (*out)[i / 2] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
}

std::u16string DecodeWindows1252(std::span<const uint8_t> bytes) {
  std::u16string out;
  DecodeWindows1252Into(bytes, &out);
  return out;
}

std::u16string DecodeUtf8(std::span<const uint8_t> bytes) {
  std::u16string out;
  DecodeUtf8Into(bytes, &out);
  return out;
}

std::u16string DecodeUtf16Le(std::span<const uint8_t> bytes) {
  std::u16string out;
  DecodeUtf16LeInto(bytes, &out);
  return out;
}

}  // namespace kestrel::reg_detail
