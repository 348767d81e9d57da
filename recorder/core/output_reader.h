// The background reader of one recorder run: polls the recorder's standard
// output, splits it into lines and posts them to the window's thread. It
// never touches the window.
#ifndef TAPEWELL_CORE_OUTPUT_READER_H_
#define TAPEWELL_CORE_OUTPUT_READER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/line_splitter.h"
#include "core/run_mailbox.h"
#include "platform/child_process.h"

namespace tapewell {

class OutputReader {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{600};

  // The last lines of output that kEnded carries, per stream.
  static constexpr std::size_t kTailLines = 5;

  // Starts the thread. It posts every complete line of `child`'s output as
  // it arrives (checking every kPollInterval, reading only what waits), and
  // when the child ends by itself, its remaining output followed by kEnded
  // with its last lines.
  OutputReader(std::uint64_t run, std::unique_ptr<ChildProcess> child, RunMailbox& mailbox);
  // Stops the run if needed and waits for the thread.
  ~OutputReader();
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

  std::uint64_t run() const { return run_; }
  // Whether the recorder of this run is still active (any thread).
  bool ChildActive() const { return !child_->HasEnded(); }

  // Marks the run as stopped and kills the child; the thread reads nothing
  // more, reaps the child and ends. Returns at once.
  void Stop();
  // Waits up to `limit` for the thread to end; true when it has.
  bool WaitEnded(std::chrono::milliseconds limit);

 private:
  void Loop();
  void PostLines(std::string_view chunk);
  void Remember(const std::string& line);
  std::string LastOutput();

  const std::uint64_t run_;
  const std::unique_ptr<ChildProcess> child_;
  RunMailbox& mailbox_;
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  LineSplitter splitter_;         // used by the thread only
  std::deque<std::string> tail_;  // the last non-empty lines; the thread only
  std::thread thread_;            // last: starts once everything above exists
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_OUTPUT_READER_H_
