// The meaning of the recorder's output: one status or track line at a time.
#ifndef TAPEWELL_CORE_PARSE_LINE_H_
#define TAPEWELL_CORE_PARSE_LINE_H_

#include <string_view>

#include "core/recorder_view.h"

namespace tapewell {

// Applies one recorder output line (bytes as written, without the carriage
// return that ended it) to the window: the information fields, the size label
// and the track list. Keeps no state of its own; every line is accepted.
// Runs on the window's thread.
void ParseRecorderLine(std::string_view line, RecorderView& view);

}  // namespace tapewell

#endif  // TAPEWELL_CORE_PARSE_LINE_H_
