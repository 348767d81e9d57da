// File-system tests on Windows: "\" separates folders, "X:" names a drive
// (answered from the logical drive mask, without touching the disk), and a
// drive root ends the walk up a path.
#include <windows.h>

#include <vector>

#include "platform/fs/fs.h"
#include "support/file_tests.h"

namespace kestrel {
namespace {

constexpr char16_t kBackslash = u'\\';

fs::EntryKind KindOf(const WideText& path) {
  return fs::FindFirstEntry(path.Data(), static_cast<std::size_t>(path.Length()));
}

bool HasBackslash(const WideText& text) {
  for (int i = 0; i < text.Length(); ++i) {
    if (text.GetAt(i) == kBackslash) return true;
  }
  return false;
}

// The folder above `path`: one trailing backslash dropped, then cut before
// the last backslash (empty when there is none).
WideText Parent(const WideText& path) {
  int length = path.Length();
  if (length > 0 && path.GetAt(length - 1) == kBackslash) --length;
  while (length > 0 && path.GetAt(length - 1) != kBackslash) --length;
  return path.Left(length > 0 ? length - 1 : 0);
}

// Paths that need no folder created: no backslash at all, "\\", a drive root.
bool NeedsNothing(const WideText& path) {
  return !HasBackslash(path) || path.Compare(u"\\\\") == 0 || path.Length() <= 3;
}

}  // namespace

int FileExists(const WideText& path) {
  return KindOf(path) == fs::EntryKind::kFile ? 1 : 0;
}

int DirectoryExists(const WideText& path) {
  WideText folder(path);
  if (folder.Length() > 0 && folder.GetAt(folder.Length() - 1) == kBackslash) {
    folder.SetLength(folder.Length() - 1);
  }
  folder.Trim();
  if (folder.IsEmpty()) return 0;
  if (folder.Length() == 2 && folder.GetAt(1) == u':') {
    char16_t letter = folder.GetAt(0);
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
    if (letter >= u'A' && letter <= u'Z') {
      return (fs::LogicalDriveMask() >> (letter - u'A')) & 1u ? 1 : 0;
    }
  }
  return KindOf(folder) == fs::EntryKind::kFolder ? 1 : 0;
}

// Parents first; iterative, so that a path of many components cannot
// exhaust the stack. A parent that cannot be created is ignored: the answer
// is whether the folder itself exists at the end.
int CreateDirectoryPath(const WideText& path) {
  std::vector<WideText> levels;  // deepest first
  for (WideText level = path; !NeedsNothing(level); level = Parent(level)) {
    levels.push_back(level);
  }
  if (levels.empty()) return 1;
  int answer = 0;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    answer = DirectoryExists(*level) == 1 ||
                     fs::MakeFolder(level->Data(), static_cast<std::size_t>(level->Length()))
                 ? 1
                 : 0;
  }
  return answer;
}

int IsNtPlatform() {
  static const int answer = [] {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL ok = GetVersionExW(&info);
#pragma GCC diagnostic pop
    return ok && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
  }();
  return answer;
}

}  // namespace kestrel
