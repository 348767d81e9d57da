/*
 * Takes the target of the /proc/self/exe link up to and including its last slash.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/program_folder.h"

namespace tapewell {

std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink() cuts a long path silently, so a full buffer counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "./";
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

}  // namespace tapewell
