// ParseDecimal against the C library's strtoll (base 10, which saturates on
// overflow), for arbitrary bytes; the 32-bit form must equal the 64-bit
// result clamped to 32 bits.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/parse_decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // strtoll also accepts what the locale adds; the fuzzer runs in the C locale.
  errno = 0;
  const long long expected = std::strtoll(text.c_str(), nullptr, 10);
  const std::string_view view(text.c_str());  // both stop at the first NUL
  const std::int64_t got64 = kestrel::commands::ParseDecimal64Ansi(view);
  const std::int32_t got32 = kestrel::commands::ParseDecimalAnsi(view);
  const long long clamped =
      expected > INT32_MAX ? INT32_MAX : (expected < INT32_MIN ? INT32_MIN : expected);
  if (got64 != expected || got32 != clamped) std::abort();
  return 0;
}
