// Where Tapewell finds its recorder: "record" in its own folder first, then
// the place an installed Tapewell keeps it (lib/tapewell/record beside bin/).
#ifndef TAPEWELL_PLATFORM_RECORDER_PATH_H_
#define TAPEWELL_PLATFORM_RECORDER_PATH_H_

#include <string>
#include <vector>

namespace tapewell {

struct RecorderLookup {
  std::string path;                   // the first executable candidate, else the first candidate
  bool found = false;                 // an executable file lies at `path`
  std::vector<std::string> searched;  // every candidate, in the order tried
};

// `program_folder` ends with "/"; `installed_place` is relative to it (for
// example "../lib/tapewell/record") or empty for none.
RecorderLookup FindRecorder(const std::string& program_folder, const std::string& installed_place);

// "Tapewell looked for the recorder at A and at B; neither is an executable file."
std::string RecorderMissingText(const RecorderLookup& lookup);

}  // namespace tapewell

#endif  // TAPEWELL_PLATFORM_RECORDER_PATH_H_
