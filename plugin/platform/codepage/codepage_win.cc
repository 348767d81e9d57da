// The system's ANSI code page (CP_ACP) through the Win32 conversions. Units
// the code page lacks become '?' (no best-fit replacements), so a text that
// goes out and comes back never turns into a different one.
//
// The layer's callers count one byte per unit, which holds for the
// single-byte code pages; under a multi-byte one each byte is converted on
// its own (lead bytes become '?').
#include <windows.h>

#include "platform/codepage/codepage.h"

namespace kestrel::codepage {
namespace {

constexpr char kUnknownByte = '?';
constexpr char16_t kUnknownUnit = u'?';

bool SingleByteCodePage() {
  static const bool single = [] {
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) != 0 && info.MaxCharSize == 1;
  }();
  return single;
}

}  // namespace

char16_t AnsiByteToUnit(unsigned char byte) {
  const char in = static_cast<char>(byte);
  wchar_t out = 0;
  if (MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1) != 1) return kUnknownUnit;
  return static_cast<char16_t>(out);
}

unsigned char UnitToAnsiByte(char16_t unit) {
  const wchar_t in = static_cast<wchar_t>(unit);
  char out[4] = {};
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out,
                                    &kUnknownByte, &defaulted);
  if (n != 1 || defaulted) return static_cast<unsigned char>(kUnknownByte);
  return static_cast<unsigned char>(out[0]);
}

void AnsiToWide(const char* bytes, std::size_t count, char16_t* out) {
  if (count == 0) return;
  if (SingleByteCodePage() && count <= 0x7FFFFFFF) {
    const int n = static_cast<int>(count);
    if (MultiByteToWideChar(CP_ACP, 0, bytes, n, reinterpret_cast<wchar_t*>(out), n) == n) return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = AnsiByteToUnit(static_cast<unsigned char>(bytes[i]));
  }
}

void WideToAnsi(const char16_t* units, std::size_t count, char* out) {
  if (count == 0) return;
  if (SingleByteCodePage() && count <= 0x7FFFFFFF) {
    const int n = static_cast<int>(count);
    const int written =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(units),
                            n, out, n, &kUnknownByte, nullptr);
    // Each unit gives one byte except a surrogate pair, which gives one '?'
    // for two units; only then is the slower per-unit path needed.
    if (written == n) return;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(UnitToAnsiByte(units[i]));
}

}  // namespace kestrel::codepage
