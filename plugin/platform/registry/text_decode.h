// Byte-to-UTF-16 decoders for the three encodings a .reg file may use.
#ifndef KESTREL_PLATFORM_REGISTRY_TEXT_DECODE_H_
#define KESTREL_PLATFORM_REGISTRY_TEXT_DECODE_H_

#include <cstdint>
#include <span>
#include <string>

namespace kestrel::reg_detail {

// Each decoder replaces the content of `out`, reusing its memory, or returns
// a new text.

// Windows-1252; the five unassigned bytes map to the C1 controls of the same number.
void DecodeWindows1252Into(std::span<const uint8_t> bytes, std::u16string* out);
std::u16string DecodeWindows1252(std::span<const uint8_t> bytes);

// UTF-8; every byte that does not start a well-formed sequence becomes U+FFFD.
void DecodeUtf8Into(std::span<const uint8_t> bytes, std::u16string* out);
std::u16string DecodeUtf8(std::span<const uint8_t> bytes);

// UTF-16 little endian; an odd last byte is dropped.
void DecodeUtf16LeInto(std::span<const uint8_t> bytes, std::u16string* out);
std::u16string DecodeUtf16Le(std::span<const uint8_t> bytes);

}  // namespace kestrel::reg_detail

#endif  // KESTREL_PLATFORM_REGISTRY_TEXT_DECODE_H_
