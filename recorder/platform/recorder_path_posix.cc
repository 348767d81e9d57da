/*
 * Builds the list of candidate paths, tests them in order and takes the first executable one. The
 * same list later supplies the places named in the error text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/recorder_path.h"

namespace tapewell {
namespace {

constexpr char kRecorderName[] = "record";

// The regular-file test matters because folders can pass X_OK too.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "/usr/bin/" + "../lib/tapewell/record" gives "/usr/lib/tapewell/record":
// each leading "../" takes one folder off the end, so the text shown in an
// error is the path a user would look at.
std::string Join(std::string folder, std::string relative) {
  while (relative.rfind("../", 0) == 0 && folder.size() > 1) {
    // Starting at size - 2 skips the trailing slash: in "/usr/bin/" the search finds index 4,
    // leaving "/usr/". A folder such as "./" has no earlier slash, so the rest is appended with
    // its "../" intact.
    const std::size_t slash = folder.rfind('/', folder.size() - 2);
    if (slash == std::string::npos) break;
    folder.resize(slash + 1);
    relative.erase(0, 3);
  }
  return folder + relative;
}

}  // namespace

RecorderLookup FindRecorder(const std::string& program_folder, const std::string& installed_place) {
  RecorderLookup lookup;
  lookup.searched.push_back(program_folder + kRecorderName);
  if (!installed_place.empty()) lookup.searched.push_back(Join(program_folder, installed_place));
  for (const std::string& candidate : lookup.searched) {
    if (IsExecutableFile(candidate)) {
      lookup.path = candidate;
      lookup.found = true;
      return lookup;
    }
  }
  // The list is never empty, as the program folder's candidate is always added.
  lookup.path = lookup.searched.front();
  return lookup;
}

std::string RecorderMissingText(const RecorderLookup& lookup) {
  std::string text = "Tapewell looked for the recorder at ";
  for (std::size_t i = 0; i < lookup.searched.size(); ++i) {
    if (i > 0) text += " and at ";
    text += lookup.searched[i];
  }
  text += lookup.searched.size() > 1 ? "; none is an executable file."
                                     : "; it is not an executable file.";
  return text + " Put the recorder there or install the tapewell package.";
}

}  // namespace tapewell
