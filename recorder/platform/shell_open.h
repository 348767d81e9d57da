// Opens a folder with the desktop's default handler (the shell's "open").
#ifndef TAPEWELL_PLATFORM_SHELL_OPEN_H_
#define TAPEWELL_PLATFORM_SHELL_OPEN_H_

#include <functional>
#include <string>

namespace tapewell {

// How the window opens a folder; tests pass their own to see the target.
using ShellOpener = std::function<void(const std::string& folder)>;

// Asks the desktop to open `folder` (UTF-8 or raw bytes of a local path).
// The result is ignored: a failure shows nothing.
void OpenInShell(const std::string& folder);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_SHELL_OPEN_H_
