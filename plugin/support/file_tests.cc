// File-system tests on top of the platform file layer.
#include "support/file_tests.h"

#include "platform/fs/fs.h"

namespace kestrel {

int FileExists(const WideText& path) {
  return fs::FindFirstEntry(path.Data(), static_cast<std::size_t>(path.Length())) ==
                 fs::EntryKind::kFile
             ? 1
             : 0;
}

int DirectoryExists(const WideText& path) {
  (void)path;
  return 0;
}

int CreateDirectoryPath(const WideText& path) {
  (void)path;
  return 0;
}

int IsNtPlatform() {
  return 1;
}

}  // namespace kestrel
