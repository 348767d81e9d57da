// POSIX implementation of the file layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file/file.h"
#include "platform/fs/fs.h"

namespace kestrel::file {

// Does the file work through plain POSIX descriptors, with -1 as the closed state that a
// moved-from File is left in. Paths are first turned into UTF-8 by the fs layer and then handed to
// open or unlink. Reads and writes loop over short transfers and advance the descriptor's own
// position, so successive calls carry on from each other.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

std::int64_t File::Size() const {
  struct stat info;
  if (descriptor_ < 0 || ::fstat(descriptor_, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t File::ReadFully(void* data, std::size_t count) {
  if (descriptor_ < 0) return -1;
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(descriptor_, out + done, count - done);
    // A signal arrived before any byte was moved; `done` is unchanged, so the same request is
    // simply made again.
    if (n < 0 && errno == EINTR) continue;
    // An error discards the count so far: the caller gets -1 even if earlier rounds filled part of
    // the buffer.
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool File::WriteAll(const void* data, std::size_t count) {
  if (descriptor_ < 0) return false;
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(descriptor_, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero is treated like an error, so a write that makes no progress cannot loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void File::Close() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

File OpenForReading(const char16_t* path, std::size_t length) {
  // A null or empty path becomes an empty string, which open refuses, so it ends as a closed File.
  std::string system = fs::ToSystemPath(path, length);
  // Non-blocking open, so that a named pipe cannot stall the caller; only
  // regular files are read.
  int fd = ::open(system.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return File();
  struct stat info;
  // The check asks the open descriptor, not the path, so it describes the very file that will be
  // read, even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return File();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

File OpenForWriting(const char16_t* path, std::size_t length) {
  std::string system = fs::ToSystemPath(path, length);
  // The mode applies only when the file is created, and the process umask trims it: 0666 under
  // umask 022 gives 0644.
  int fd = ::open(system.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return File();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

bool DeleteFile(const char16_t* path, std::size_t length) {
  std::string system = fs::ToSystemPath(path, length);
  return ::unlink(system.c_str()) == 0;
}

}  // namespace kestrel::file
