/*
 * Widens the UTF-8 folder path and passes it to ShellExecuteW; OpenInShell() takes the same route
 * with no owner window.
 */
#include <windows.h>
//
#include <shellapi.h>

#include "platform/shell_open.h"
#include "platform/shell_open_win.h"
#include "platform/wide_text_win.h"

namespace tapewell {

void OpenInShellOwnedBy(const std::string& folder, void* owner) {
  ShellExecuteW(static_cast<HWND>(owner), L"open", Utf8ToWide(folder).c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
}

void OpenInShell(const std::string& folder) {
  OpenInShellOwnedBy(folder, nullptr);
}

}  // namespace tapewell
