#include "engine/local_file.h"

#include <memory>
#include <mutex>

#include "engine/lifecycle.h"
#include "platform/file/file.h"
#include "platform/fs/fs.h"
#include "support/file_tests.h"

namespace kestrel::engine {

std::int32_t PrepareLocalFile(HttpSession& s) {
  std::lock_guard<std::recursive_mutex> lock(s.sessionLock);
  const WideText local = s.ReadField(s.local);
  if (local.IsEmpty()) return 0;
  const auto length = static_cast<std::size_t>(local.Length());

  // The outcome of the delete is judged by the test that follows.
  file::DeleteFile(local.Data(), length);
  if (FileExists(local)) {
    Stop(s);
    return kCodeFileNotRemoved;
  }

  // The folder part keeps its last separator; a path without one is taken
  // whole, so only a full path passes the folder test.
  WideText folder = local;
  folder.Trim();
  const int cut = folder.FindLast(fs::kSeparator);
  if (cut >= 0) folder = folder.Left(cut + 1);
  if (!folder.IsEmpty()) {
    CreateDirectoryPath(folder);
    if (!DirectoryExists(folder)) {
      Stop(s);
      return kCodeNoFolder;
    }
  }

  file::File created = file::OpenForWriting(local.Data(), length);
  if (!created.IsOpen()) {
    Stop(s);
    return kCodeFileNotCreated;
  }
  auto handle = std::make_shared<file::File>(std::move(created));
  std::lock_guard<std::mutex> guard(s.handleGuard.mutex);
  s.localFileHandle = std::move(handle);
  return 0;
}

}  // namespace kestrel::engine
