// Reading the version information of a file, on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file/file.h"
#include "platform/version/pe_image.h"
#include "platform/version/version_info.h"

namespace kestrel {
namespace {

// pread may deliver fewer bytes than asked for, so the loop goes on from offset + filled until out
// is full. It takes an explicit offset and leaves the descriptor's position alone.
bool ReadFully(int fd, uint64_t offset, std::span<uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got =
        ::pread(fd, out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // error, or the file shrank meanwhile
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

VersionStatus ReadFileVersionInfo(const std::string& path, VersionInfo* info) {
  *info = VersionInfo{};
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat check below
  // then turns away whatever is not a regular file.
  file::File fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.IsOpen()) return VersionStatus::kCannotRead;
  struct stat st {};
  if (::fstat(fd.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return VersionStatus::kCannotRead;
  version_detail::ByteSource source;
  source.size = static_cast<uint64_t>(st.st_size);
  // The callback borrows the bare descriptor, so source must not be used after fd leaves scope.
  const int raw_fd = fd.Descriptor();
  source.read = [raw_fd](uint64_t offset, std::span<uint8_t> out) {
    return ReadFully(raw_fd, offset, out);
  };
  return version_detail::ReadFromSource(source, info);
}

}  // namespace kestrel
