// Splits the recorder's output into lines.
#ifndef TAPEWELL_CORE_LINE_SPLITTER_H_
#define TAPEWELL_CORE_LINE_SPLITTER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tapewell {

// Bytes arrive in chunks that need not end at a line boundary. A carriage
// return (13) or a line feed (10) completes a line; a carriage return
// followed by a line feed is one line end, also across chunks. The recorder
// ends its status lines with a carriage return and, on POSIX systems, its
// information lines with a line feed alone. A partial line at the end of a
// chunk is kept and completed by the next chunk, so no output is lost; a
// line that reaches kMaxLine bytes without an end is handed on as a line of
// its own, so a recorder that never ends a line cannot grow memory.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;

  // Appends `chunk` and returns the lines it completed, in order.
  std::vector<std::string> Feed(std::string_view chunk);

  // Returns the unfinished line (possibly empty) and forgets it; used when
  // the output has ended and no line end will follow.
  std::string TakeRest();

  bool HasPartialLine() const { return !partial_.empty(); }

 private:
  std::string partial_;
  bool after_cr_ = false;  // the last byte seen was a carriage return
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_LINE_SPLITTER_H_
