/*
 * Reads regular files through a descriptor that the InputFile owns from Open() until its
 * destructor closes it. The type and size come from the open descriptor, not from the path, so
 * they describe the very file that Read() reads.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/input_file.h"

namespace tapewell {

int InputFile::Open(const std::string& path, std::unique_ptr<InputFile>* file) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  // O_NOCTTY: a terminal device must never become ours.
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved first, because close() may overwrite errno.
    const int code = errno;
    close(fd);
    return code;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return kNotRegularFile;
  }
  file->reset(new InputFile(fd, static_cast<std::uint64_t>(st.st_size)));
  return 0;
}

InputFile::~InputFile() {
  close(static_cast<int>(handle_));
}

int InputFile::Read(std::size_t n, std::string* out) {
  out->assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    // read() may return fewer bytes than asked before the end, so only 0 counts as the end.
    const ssize_t r = read(static_cast<int>(handle_), out->data() + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      const int code = errno;
      // Bytes read before the failure stay in `*out`.
      out->resize(got);
      return code;
    }
  }
  out->resize(got);
  return 0;
}

bool IsNoSuchFile(int code) {
  return code == ENOENT;
}

int RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace tapewell
