// Windows implementation of the file layer: CreateFileW, ReadFile, WriteFile,
// DeleteFileW. The handle is kept as a 32-bit number (the system guarantees
// that handles fit and sign-extend back).
#include <windows.h>
// The layer's own DeleteFile, not the system's macro.
#undef DeleteFile

#include <string>

#include "platform/file/file.h"

namespace kestrel::file {
namespace {

// Opens, sizes, reads, writes, closes and deletes Windows files, keeping each handle as an int in
// which -1 means none. The opening calls share one path: the name is copied up to its NUL,
// CreateFileW opens it, and what is not a disk file is closed again, so a caller sees either a
// usable File or a closed one. Reads and writes move the handle's own file position, so successive
// calls continue where the last one stopped.
HANDLE ToHandle(int descriptor) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor));
}

// Two failure values are folded into -1, because some Windows calls report failure with
// INVALID_HANDLE_VALUE and others with null.
int FromHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return -1;
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

std::wstring WidePath(const char16_t* path, std::size_t length) {
  std::size_t n = 0;
  while (path != nullptr && n < length && path[n] != 0) ++n;
  return std::wstring(reinterpret_cast<const wchar_t*>(path), n);
}

// Largest piece given to one ReadFile or WriteFile call (their counts are 32-bit).
constexpr std::size_t kMaxPiece = 1u << 30;

File Open(const char16_t* path, std::size_t length, DWORD access, DWORD disposition) {
  const std::wstring wide = WidePath(path, length);
  // A null path, a zero length or a leading NUL ends here as a closed File, without a system call.
  if (wide.empty()) return File();
  HANDLE handle =
      CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File();
  // Only regular disk files: no pipes, consoles or devices.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return File();
  }
  return File(FromHandle(handle));
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the handle and then mark the file closed.
  if (this != &other) {
    Close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

std::int64_t File::Size() const {
  LARGE_INTEGER size{};
  if (descriptor_ == -1 || !GetFileSizeEx(ToHandle(descriptor_), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

std::int64_t File::ReadFully(void* data, std::size_t count) {
  if (descriptor_ == -1) return -1;
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    // Each piece is capped before the cast, so the 32-bit count cannot overflow: 2.5 GiB goes as 1
    // GiB, 1 GiB and 0.5 GiB.
    const DWORD piece = static_cast<DWORD>(count - done < kMaxPiece ? count - done : kMaxPiece);
    DWORD got = 0;
    if (!::ReadFile(ToHandle(descriptor_), out + done, piece, &got, nullptr)) return -1;
    // Success with zero bytes means the end of the file; the caller then gets a count below the
    // one asked for.
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

bool File::WriteAll(const void* data, std::size_t count) {
  if (descriptor_ == -1) return false;
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const DWORD piece = static_cast<DWORD>(count - done < kMaxPiece ? count - done : kMaxPiece);
    DWORD wrote = 0;
    // A call that succeeds but writes nothing counts as failure, otherwise the loop could spin
    // forever. Pieces written before a failure stay in the file.
    if (!::WriteFile(ToHandle(descriptor_), in + done, piece, &wrote, nullptr) || wrote == 0) {
      return false;
    }
    done += wrote;
  }
  return true;
}

void File::Close() {
  if (descriptor_ != -1) {
    CloseHandle(ToHandle(descriptor_));
    descriptor_ = -1;
  }
}

File OpenForReading(const char16_t* path, std::size_t length) {
  return Open(path, length, GENERIC_READ, OPEN_EXISTING);
}

File OpenForWriting(const char16_t* path, std::size_t length) {
  return Open(path, length, GENERIC_WRITE, OPEN_ALWAYS);
}

bool DeleteFile(const char16_t* path, std::size_t length) {
  const std::wstring wide = WidePath(path, length);
  return !wide.empty() && ::DeleteFileW(wide.c_str()) != 0;
}

}  // namespace kestrel::file
