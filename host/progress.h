// A download's progress for people: the onProgress values that a Read posts
// to one host variable, drawn as a bar (when the total is known) or as a
// byte counter with the transfer rate.
//
// The values are running byte totals; the last total arrives twice when the
// body has ended, and "-1" when the transfer failed or was aborted. The total
// comes from an option or from the value reported to a second variable (the
// result of a getContentLength call).
#ifndef KESTREL_HOST_PROGRESS_H_
#define KESTREL_HOST_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace kestrel::host {

// "512 B", "1.5 KiB", "12.3 MiB", "1.02 GiB".
std::string ByteCount(double bytes);

// One progress line of at most `width` columns (no line end):
//   "[##########........]  45%  12.3 MiB / 27.0 MiB  5.2 MiB/s"  with a total
//   "12.3 MiB  5.2 MiB/s"                                     without one
// A rate is shown once `seconds` is above zero.
std::string ProgressLine(std::int64_t bytes, std::int64_t total, double seconds, int width);

class ProgressBar {
 public:
  struct Options {
    std::u16string variable;       // where the progress values arrive; empty: no bar
    std::u16string totalVariable;  // a number reported here becomes the total
    std::int64_t total = -1;       // the total given up front; -1: unknown
  };
  using Clock = std::chrono::steady_clock;

  // Draws on `out`: on a terminal one line rewritten in place, otherwise a
  // plain line now and then.
  ProgressBar(Options options, std::FILE* out, bool terminal, int width);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool Enabled() const { return !options_.variable.empty(); }
  // Takes one notification. True when it was a progress value, which the bar
  // has shown (the caller then prints nothing for it); false for everything
  // else, a total included.
  bool Offer(const std::u16string& variable, const std::u16string& text,
             Clock::time_point now = Clock::now());
  // Clears an open bar line from the terminal, so that another line can be
  // printed; the next value draws it again.
  void ClearLine();
  // Ends a bar line that is still open.
  void Finish();

 private:
  void Draw(Clock::time_point now, bool last);
  void EndLine(const std::string& summary);

  std::mutex mutex_;
  Options options_;
  std::FILE* out_;
  bool terminal_;
  int width_;
  bool running_ = false;  // a transfer has posted values and not ended
  bool lineOpen_ = false;
  std::int64_t bytes_ = 0;
  std::int64_t values_ = 0;  // values of the running transfer
  std::int64_t drawnBytes_ = -1;
  Clock::time_point started_;
  Clock::time_point drawn_;
};

// Columns of the terminal on `fd`, or `fallback`.
int TerminalWidth(int fd, int fallback);

}  // namespace kestrel::host

#endif  // KESTREL_HOST_PROGRESS_H_
