// The shell's "open" on Windows, with the window that asks as its owner.
#ifndef TAPEWELL_PLATFORM_SHELL_OPEN_WIN_H_
#define TAPEWELL_PLATFORM_SHELL_OPEN_WIN_H_

#include <string>

namespace tapewell {

// Asks the shell to "open" `folder` (UTF-8), shown normally, owned by
// `owner` (an HWND, or null). The result is ignored: a failure shows nothing.
void OpenInShellOwnedBy(const std::string& folder, void* owner);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_SHELL_OPEN_WIN_H_
