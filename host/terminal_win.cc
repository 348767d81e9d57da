// The console's width on Windows. A console also learns to follow the
// escape sequences the progress line uses to clear itself.
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "progress.h"

namespace kestrel::host {

int TerminalWidth(int fd, int fallback) {
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) {
      SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return width;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return fallback;
}

}  // namespace kestrel::host
