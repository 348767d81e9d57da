// Windows implementation of the file-system layer: FindFirstFileW,
// CreateDirectoryW, GetLogicalDrives.
#include <windows.h>

#include <string>

#include "platform/fs/fs.h"

namespace kestrel::fs {
namespace {

// The path up to its first NUL, as the NUL-terminated text the system takes.
std::wstring WidePath(const char16_t* path, std::size_t length) {
  std::wstring out;
  if (path == nullptr) return out;
  std::size_t n = 0;
  while (n < length && path[n] != 0) ++n;
  out.assign(reinterpret_cast<const wchar_t*>(path), n);
  return out;
}

// The tests stop at the first mismatch, so nothing past the terminator is read. Only the exact
// names match: ".git" and "..." do not.
bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Closes the search on each way out of the function. It must be built only after the handle has
// been checked.
struct FindCloser {
  HANDLE find;
  ~FindCloser() { FindClose(find); }
};

}  // namespace

std::string ToSystemPath(const char16_t* path, std::size_t length) {
  const std::wstring wide = WidePath(path, length);
  std::string out;
  // The conversion call rejects a zero length, so an empty path is answered here.
  if (wide.empty()) return out;
  // The first call only measures, the second fills. Because the length is passed explicitly, no
  // terminator is counted: U+00E9 alone gives n = 2, the exact size of the string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::u16string FromSystemPath(const std::string& path) {
  std::u16string out;
  if (path.empty()) return out;
  // Measured first and filled second, as in ToSystemPath; the two bytes C3 A9 give n = 1.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

EntryKind FindFirstEntry(const char16_t* path, std::size_t length) {
  const std::wstring wide = WidePath(path, length);
  if (wide.empty()) return EntryKind::kMissing;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(wide.c_str(), &data);
  // Any failure of the search, not just an absent name, is reported as missing.
  if (find == INVALID_HANDLE_VALUE) return EntryKind::kMissing;
  FindCloser closer{find};
  // A pattern's "." and ".." entries are not what the caller asks about.
  while (IsDotOrDotDot(data.cFileName)) {
    // Running out of entries here means that only the dot entries matched, so "*" in an empty
    // folder gives kMissing.
    if (!FindNextFileW(find, &data)) return EntryKind::kMissing;
  }
  // The attributes are a bit mask, so the folder bit is tested alone; a read-only or hidden file
  // still counts as a file.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
                                                                 : EntryKind::kFile;
}

bool MakeFolder(const char16_t* path, std::size_t length) {
  const std::wstring wide = WidePath(path, length);
  if (wide.empty()) return false;
  // Only the last component is created: a missing parent gives false, and so does a folder that
  // already exists.
  return CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

std::uint32_t LogicalDriveMask() {
  return static_cast<std::uint32_t>(GetLogicalDrives());
}

}  // namespace kestrel::fs
