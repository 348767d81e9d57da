/*
 * Converts text between UTF-8, the ANSI code page and UTF-16 by calling the Windows conversion
 * twice, first for the length and then for the text. SystemErrorText() sends the system's message
 * through the same conversion to return it as UTF-8.
 */
#include <windows.h>

#include "platform/ansi_code_page.h"
#include "platform/wide_text_win.h"

namespace tapewell {
namespace {

std::wstring ToWide(UINT code_page, std::string_view bytes) {
  // The Windows call fails on a length of zero, so empty input returns before it.
  if (bytes.empty()) return {};
  // The length is passed explicitly, so n counts no terminating null.
  const int n =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  return ToWide(CP_UTF8, utf8);
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

bool AnsiToUtf8(std::string_view bytes, std::string* utf8) {
  *utf8 = WideToUtf8(ToWide(CP_ACP, bytes));
  return true;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate text, so it is copied into wide
  // before LocalFree() releases it.
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
    wide.pop_back();
  }
  return WideToUtf8(wide);
}

}  // namespace tapewell
