/*
 * Reads disk files through a Windows HANDLE, which the InputFile keeps as an integer from Open()
 * until its destructor closes it. Paths arrive as UTF-8 and are widened for each system call.
 */
#include <windows.h>

#include <algorithm>

#include "platform/input_file.h"
#include "platform/wide_text_win.h"

namespace tapewell {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

int InputFile::Open(const std::string& path, std::unique_ptr<InputFile>* file) {
  const std::wstring wide = Utf8ToWide(path);
  // Without this check a folder would fail in CreateFileW with an ordinary error code instead of
  // kNotRegularFile. A missing name passes through, so that CreateFileW supplies its error.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return kNotRegularFile;
  // Opening never waits; what is not a disk file (a pipe, a console, a
  // device) is refused before anything is read from it.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  LARGE_INTEGER size{};
  // A disk file whose size cannot be read is also answered with kNotRegularFile.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return kNotRegularFile;
  }
  file->reset(
      new InputFile(reinterpret_cast<std::intptr_t>(h), static_cast<std::uint64_t>(size.QuadPart)));
  return 0;
}

InputFile::~InputFile() {
  CloseHandle(AsHandle(handle_));
}

int InputFile::Read(std::size_t n, std::string* out) {
  out->assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    // ReadFile counts in a DWORD, which a size_t may exceed, so each call asks for at most 1 MiB;
    // 2.5 MiB takes at least three calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, 1 << 20));
    DWORD read = 0;
    if (!ReadFile(AsHandle(handle_), out->data() + got, want, &read, nullptr)) {
      const DWORD code = GetLastError();
      out->resize(got);
      return static_cast<int>(code);
    }
    if (read == 0) break;
    got += read;
  }
  out->resize(got);
  return 0;
}

bool IsNoSuchFile(int code) {
  // The second code is for a missing folder within the path.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

int RemoveFile(const std::string& path) {
  return DeleteFileW(Utf8ToWide(path).c_str()) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace tapewell
