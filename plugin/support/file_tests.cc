// File-system tests on top of the platform file layer. There are no drive
// letters here: "C:" is a folder name like any other, and the root "/" ends
// the walk up a path.
#include "support/file_tests.h"

#include <vector>

#include "platform/fs/fs.h"

namespace kestrel {
namespace {

fs::EntryKind KindOf(const WideText& path) {
  return fs::FindFirstEntry(path.Data(), static_cast<std::size_t>(path.Length()));
}

bool EndsWithSeparator(const WideText& text) {
  return text.Length() > 0 && text.GetAt(text.Length() - 1) == fs::kSeparator;
}

// True for the empty text and for texts made only of separators (the root).
bool IsRootOrEmpty(const WideText& text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text.GetAt(i) != fs::kSeparator) return false;
  }
  return true;
}

// Length of the parent of the first `length` units of `path`: one trailing
// separator dropped, then cut before the last separator (0 when none).
int ParentLength(const WideText& path, int length) {
  if (length > 0 && path.GetAt(length - 1) == fs::kSeparator) --length;
  while (length > 0 && path.GetAt(length - 1) != fs::kSeparator) --length;
  return length > 0 ? length - 1 : 0;
}

}  // namespace

int FileExists(const WideText& path) {
  return KindOf(path) == fs::EntryKind::kFile ? 1 : 0;
}

int DirectoryExists(const WideText& path) {
  WideText folder(path);
  if (EndsWithSeparator(folder)) folder.SetLength(folder.Length() - 1);
  folder.Trim();
  if (folder.IsEmpty()) {
    // Only the root itself loses everything to the dropped separator.
    WideText trimmed(path);
    trimmed.Trim();
    if (trimmed.Length() != 1 || trimmed.GetAt(0) != fs::kSeparator) return 0;
    folder = trimmed;
  }
  return KindOf(folder) == fs::EntryKind::kFolder ? 1 : 0;
}

bool HasSeparator(const WideText& text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text.GetAt(i) == fs::kSeparator) return true;
  }
  return false;
}

// Walks up to the root, then creates the missing folders on the way down,
// parents first. A name without any separator is not a folder path: it is
// answered 1 and left alone, so that a bare relative name is never created
// (the download preparation relies on that to refuse paths that are not fully
// qualified). Failures of parents are ignored: the answer is whether the
// folder itself exists at the end. Iterative, so that a path of many
// components cannot exhaust the stack.
int CreateDirectoryPath(const WideText& path) {
  std::vector<int> levels;  // prefix lengths, deepest first
  for (int length = path.Length(); !IsRootOrEmpty(path, length) && HasSeparator(path, length);
       length = ParentLength(path, length)) {
    levels.push_back(length);
  }
  if (levels.empty()) return 1;
  int answer = 0;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    WideText folder = path.Left(*level);
    answer = DirectoryExists(folder) == 1 ||
                     fs::MakeFolder(folder.Data(), static_cast<std::size_t>(folder.Length()))
                 ? 1
                 : 0;
  }
  return answer;
}

int IsNtPlatform() {
  // Paths always go to the system in their wide (UTF-8) form here.
  static const int answer = 1;
  return answer;
}

}  // namespace kestrel
