// Another program for the tests: posts a window message to a window.
//   post_message.exe <window handle, decimal> <message number> [count]
#include <windows.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND window =
      reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10)));
  const UINT message = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
  const int count = argc > 3 ? std::atoi(argv[3]) : 1;
  for (int i = 0; i < count; ++i) {
    if (!PostMessageW(window, message, 0, 0)) return 1;
  }
  return 0;
}
