// File layer: the handful of file operations the engine needs for uploads and
// downloads. Paths are UTF-16 (cut at their first NUL) and reach the system
// through the file-system layer's path form.
#ifndef KESTREL_PLATFORM_FILE_FILE_H_
#define KESTREL_PLATFORM_FILE_FILE_H_

#include <cstddef>
#include <cstdint>

namespace kestrel::file {

// An open file; closed when destroyed. Move-only.
class File {
 public:
  File() = default;
  explicit File(int descriptor) : descriptor_(descriptor) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  File& operator=(File&& other) noexcept;
  ~File() { Close(); }

  bool IsOpen() const { return descriptor_ >= 0; }
  // The system descriptor, still owned by this file (-1 when closed). On
  // Windows the file handle as a number (handles fit in 32 bits there).
  int Descriptor() const { return descriptor_; }
  // Size in bytes, or -1 when it cannot be asked.
  std::int64_t Size() const;
  // Reads until `count` bytes are in or the file ends; the number read, or -1
  // on a read error.
  std::int64_t ReadFully(void* data, std::size_t count);
  // Writes all `count` bytes (retrying short writes); false on any failure,
  // for instance a full disk or a file-size limit.
  bool WriteAll(const void* data, std::size_t count);
  // Closes the file (a closed file ignores the call).
  void Close();

 private:
  int descriptor_ = -1;
};

// Opens an existing file for reading (others may read and write it too).
File OpenForReading(const char16_t* path, std::size_t length);
// Opens a file for writing at its start, creating it when missing; an
// existing file keeps its content until overwritten.
File OpenForWriting(const char16_t* path, std::size_t length);
// Deletes a file; false when it could not be deleted (or did not exist).
bool DeleteFile(const char16_t* path, std::size_t length);

}  // namespace kestrel::file

#endif  // KESTREL_PLATFORM_FILE_FILE_H_
