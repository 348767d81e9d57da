// Reading a file that another program left behind, without ever blocking:
// only a regular file is opened for reading; a FIFO, a device, a socket or a
// folder of that name is refused.
#ifndef TAPEWELL_PLATFORM_INPUT_FILE_H_
#define TAPEWELL_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tapewell {

// Open()'s answer for a name that exists but is no regular file.
inline constexpr int kNotRegularFile = -1;

class InputFile {
 public:
  // Opens `path` for reading. Returns 0 and sets `*file`, a system error
  // code (see system_error.h), or kNotRegularFile.
  static int Open(const std::string& path, std::unique_ptr<InputFile>* file);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file's size in bytes when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to `n` more bytes into `*out` (which it replaces); fewer mean
  // the end of the file. Returns 0 or a system error code.
  int Read(std::size_t n, std::string* out);

 private:
  InputFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
  std::intptr_t handle_;  // the file descriptor, or on Windows the HANDLE
  std::uint64_t size_;
};

// True when `code`, an answer of Open(), says that nothing of that name exists.
bool IsNoSuchFile(int code);

// Deletes the file `path`. Returns 0 or a system error code.
int RemoveFile(const std::string& path);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_INPUT_FILE_H_
