// The meaning of the recorder's output: one status or track line at a time.
#ifndef TAPEWELL_CORE_PARSE_LINE_H_
#define TAPEWELL_CORE_PARSE_LINE_H_

#include <string_view>

#include "core/recorder_view.h"
#include "core/track_index.h"

namespace tapewell {

// Applies one recorder output line (bytes as written, without the carriage
// return that ended it) to the window: the information fields, the size label
// and the track list. Every line is accepted. `index` finds the rows of the
// track list; it must have seen every line parsed into this view (one index
// per view, from its first line on). Runs on the window's thread.
void ParseRecorderLine(std::string_view line, RecorderView& view, TrackIndex& index);

}  // namespace tapewell

#endif  // TAPEWELL_CORE_PARSE_LINE_H_
