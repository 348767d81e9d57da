// Sniffing with urlmon's FindMimeFromData: the file name as the URL (its
// extension counts) and the file's first bytes. Where urlmon has no answer,
// the extension table decides, then "application/octet-stream".
#include <urlmon.h>
#include <windows.h>

#include <string>

#include "platform/mime/mime_sniff.h"

namespace kestrel::mime {
namespace {

// FMFD_URLASFILENAME | FMFD_ENABLEMIMESNIFFING.
constexpr DWORD kSniffFlags = 0x3;

// Converts in two passes: the first call measures, the second fills. The length is passed
// explicitly, so n counts no terminator. An empty result stands for empty, oversized or
// unconvertible input alike, and both callers take it as having no usable name.
std::wstring Widen(std::string_view utf8) {
  std::wstring out;
  // The API takes the length as an int and rejects zero.
  if (utf8.empty() || utf8.size() > 0x7FFFFFFF) return out;
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Fallback(std::string_view name) {
  std::string_view by_name = TypeForExtension(name);
  return std::string(by_name.empty() ? kUnknownType : by_name);
}

}  // namespace

std::string SniffMimeType(std::string_view name, std::string_view data) {
  const std::wstring url = Widen(name);
  // urlmon looks at the first 256 bytes at most.
  const DWORD size = static_cast<DWORD>(data.size() < kSniffBytes ? data.size() : kSniffBytes);
  // Filled by urlmon with memory the caller owns; it is released below once the text has been
  // copied.
  LPWSTR type = nullptr;
  // Empty inputs go in as null pointers. The const_cast is there only because the parameter is not
  // const.
  const HRESULT hr = FindMimeFromData(nullptr, url.empty() ? nullptr : url.c_str(),
                                      size > 0 ? const_cast<char*>(data.data()) : nullptr, size,
                                      nullptr, kSniffFlags, &type, 0);
  if (FAILED(hr) || type == nullptr) return Fallback(name);
  std::string out;
  // Narrows one wide unit at a time; anything outside ASCII becomes '?', so the result is always
  // plain ASCII.
  for (const wchar_t* c = type; *c != 0; ++c) {
    out.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
  }
  CoTaskMemFree(type);
  // An empty answer counts as no answer.
  if (out.empty()) return Fallback(name);
  return out;
}

std::string SniffFileMimeType(const std::string& path) {
  std::string data;
  const std::wstring wide = Widen(path);
  // A path that could not be widened skips the open and leaves data empty.
  HANDLE file = wide.empty() ? INVALID_HANDLE_VALUE
                             : CreateFileW(wide.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    data.resize(kSniffBytes);
    DWORD got = 0;
    // A failed read counts as zero bytes, so the resize below drops the whole buffer. A
    // 100,000-byte file gives its first 65,536 bytes.
    if (!ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr)) got = 0;
    data.resize(got);
    CloseHandle(file);
  }
  return SniffMimeType(path, data);
}

}  // namespace kestrel::mime
