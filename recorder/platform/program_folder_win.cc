#include <windows.h>

#include <string>

#include "platform/program_folder.h"
#include "platform/wide_text_win.h"

namespace tapewell {

std::string ProgramFolder() {
  // Grows the buffer until the whole path fits (long paths exceed MAX_PATH).
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return ".\\";
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return ".\\";
  return WideToUtf8(path.substr(0, slash + 1));
}

}  // namespace tapewell
