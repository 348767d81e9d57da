// Splits the recorder's output into lines at carriage returns.
#ifndef TAPEWELL_CORE_LINE_SPLITTER_H_
#define TAPEWELL_CORE_LINE_SPLITTER_H_

#include <string>
#include <string_view>
#include <vector>

namespace tapewell {

// Bytes arrive in chunks that need not end at a line boundary. A carriage
// return (13) completes a line; every other byte, the line feed included,
// belongs to the line. A partial line at the end of a chunk is kept and
// completed by the next chunk, so no output is lost.
class LineSplitter {
 public:
  // Appends `chunk` and returns the lines it completed, in order.
  std::vector<std::string> Feed(std::string_view chunk);

  // Returns the unfinished line (possibly empty) and forgets it; used when
  // the output has ended and no carriage return will follow.
  std::string TakeRest();

  bool HasPartialLine() const { return !partial_.empty(); }

 private:
  std::string partial_;
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_LINE_SPLITTER_H_
