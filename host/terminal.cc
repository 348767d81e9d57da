// The terminal's width on POSIX.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "progress.h"

namespace kestrel::host {

// Asks the terminal driver first; when that fails or reports zero columns, a positive COLUMNS
// value counts, and then the fallback.
int TerminalWidth(int fd, int fallback) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return fallback;
}

}  // namespace kestrel::host
