// Decodes arbitrary units. The input is copied into an exact-size buffer with
// one NUL after it, so a read past the terminator is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel;
  std::size_t n = size / 2;
  auto text = std::make_unique<char16_t[]>(n + 1);
  std::memcpy(text.get(), data, n * 2);
  text[n] = 0;
  std::size_t c_length = std::char_traits<char16_t>::length(text.get());
  WideText decoded = UrlDecode(text.get());
  if (static_cast<std::size_t>(decoded.Length()) > c_length) std::abort();
  // Encoding then decoding gives the input back (up to its first NUL).
  WideText round = UrlDecode(UrlEncode(text.get()));
  if (round.View() != std::u16string_view(text.get(), c_length)) std::abort();
  return 0;
}
