// Progress bar lines.
#include "progress.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kestrel::host {
namespace {

// How often the line is redrawn: in place on a terminal, as new lines
// otherwise.
constexpr auto kTerminalInterval = std::chrono::milliseconds(100);
constexpr auto kLogInterval = std::chrono::seconds(1);
// Kept even on a narrow terminal, where the line then becomes longer than the width.
constexpr int kMinimumBar = 10;

// A decimal number of the whole text, or nothing (no sign but "-1" is kept).
bool ParseNumber(const std::u16string& text, std::int64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  std::size_t i = 0;
  bool negative = text[0] == u'-';
  if (negative) i = 1;
  // A lone "-" has no digits and is not a number.
  if (i == text.size()) return false;
  std::int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
  }
  *value = negative ? -n : n;
  return true;
}

double Seconds(ProgressBar::Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// Divides by 1024 until the value is below 1024 or the unit is TiB. 1536 gives "1.50 KiB" and
// 10240 gives "10.0 KiB", with one decimal less from 10 upwards.
std::string ByteCount(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text, bytes < 10 ? "%.2f %s" : "%.1f %s", bytes, kUnits[unit]);
  }
  return text;
}

// The bar gets the columns the text leaves free. For 512 of 2048 bytes after 2 seconds at width 79
// the text takes 33 columns, so the bar has 79 - 2 - 33 = 44 cells, and a quarter of them, 11, are
// filled. Without a positive total only the byte count and the rate are returned.
std::string ProgressLine(std::int64_t bytes, std::int64_t total, double seconds, int width) {
  std::string rate;
  if (seconds > 0) rate = "  " + ByteCount(static_cast<double>(bytes) / seconds) + "/s";
  if (total <= 0) return ByteCount(static_cast<double>(bytes)) + rate;

  const double fraction =
      std::clamp(static_cast<double>(bytes) / static_cast<double>(total), 0.0, 1.0);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
  const std::string tail = std::string("  ") + percent + "  " +
                           ByteCount(static_cast<double>(bytes)) + " / " +
                           ByteCount(static_cast<double>(total)) + rate;
  const int bar = std::max(kMinimumBar, width - 2 - static_cast<int>(tail.size()));
  const int filled = static_cast<int>(fraction * bar);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(bar - filled), '.') + "]" + tail;
}

ProgressBar::ProgressBar(Options options, std::FILE* out, bool terminal, int width)
    : options_(std::move(options)), out_(out), terminal_(terminal), width_(width) {}

// Returns true when the bar has used the value and the caller should not print it. The values 100,
// 250, 250 start a run, update it and end it; a negative value ends a run as failed.
bool ProgressBar::Offer(const std::u16string& variable, const std::u16string& text,
                        Clock::time_point now) {
  if (!Enabled()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t value = 0;
  if (!options_.totalVariable.empty() && variable == options_.totalVariable) {
    // A negative or unreadable size keeps the previous total. The false below lets the caller
    // print the pair as usual.
    if (ParseNumber(text, &value) && value >= 0) options_.total = value;
    return false;
  }
  if (variable != options_.variable || !ParseNumber(text, &value)) return false;

  if (!running_) {
    running_ = true;
    bytes_ = 0;
    values_ = 0;
    drawnBytes_ = -1;
    started_ = now;
    // The clock's zero point marks that nothing has been drawn in this run, so Draw does not hold
    // back the first line.
    drawn_ = Clock::time_point();
  }
  const double elapsed = Seconds(now - started_);
  if (value < 0) {
    running_ = false;
    EndLine("failed or aborted after " + ByteCount(static_cast<double>(bytes_)));
    return true;
  }
  // Every piece adds at least one byte, so a value equal to the one before
  // is the total repeated at the end; an empty body posts a single 0.
  const bool ended = values_ == 0 ? value == 0 : value == bytes_;
  ++values_;
  bytes_ = value;
  if (ended) {
    running_ = false;
    // Drawn regardless of the interval, since the latest values may have been skipped.
    Draw(now, true);
    std::string summary = ByteCount(static_cast<double>(bytes_)) + " in ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", elapsed);
    summary += seconds;
    // A run that ends with its first value has an elapsed time of 0, which must not be divided by.
    if (elapsed > 0) summary += " (" + ByteCount(static_cast<double>(bytes_) / elapsed) + "/s)";
    EndLine("done: " + summary);
    return true;
  }
  Draw(now, false);
  return true;
}

// Expects the caller to hold mutex_, as does EndLine; locking it again here would deadlock. On a
// terminal a value 40 ms after the last drawing is skipped and one after 100 ms is drawn.
void ProgressBar::Draw(Clock::time_point now, bool last) {
  const auto interval = terminal_ ? std::chrono::duration_cast<Clock::duration>(kTerminalInterval)
                                  : std::chrono::duration_cast<Clock::duration>(kLogInterval);
  const bool first = drawn_ == Clock::time_point();
  if (!last && !first && now - drawn_ < interval) return;
  if (last && drawnBytes_ == bytes_) return;  // already shown
  drawn_ = now;
  drawnBytes_ = bytes_;
  const std::string line =
      ProgressLine(bytes_, options_.total, Seconds(now - started_), width_ - 1);
  if (terminal_) {
    // The escape sequence erases what a longer previous line left to the right.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    lineOpen_ = true;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

void ProgressBar::EndLine(const std::string& summary) {
  // Leaves the bar standing and puts the summary below it.
  if (lineOpen_) std::fputc('\n', out_);
  lineOpen_ = false;
  std::fprintf(out_, "%s\n", summary.c_str());
  std::fflush(out_);
}

// Takes the bar away for another line but does not end the run; the next drawing shows it again.
void ProgressBar::ClearLine() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lineOpen_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  lineOpen_ = false;
}

void ProgressBar::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lineOpen_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  lineOpen_ = false;
  // Drops a run that never reached its end, without a summary; a later value would start a new
  // one.
  running_ = false;
}

}  // namespace kestrel::host
