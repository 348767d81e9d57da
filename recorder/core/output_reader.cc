#include "core/output_reader.h"

#include <string>
#include <utility>

namespace tapewell {

OutputReader::OutputReader(std::uint64_t run, std::unique_ptr<ChildProcess> child,
                           RunMailbox& mailbox)
    : run_(run), child_(std::move(child)), mailbox_(mailbox), thread_([this] { Loop(); }) {}

OutputReader::~OutputReader() {
  Stop();
  thread_.join();
}

void OutputReader::Stop() {
  stopped_.store(true);
  child_->Kill();
  child_->Interrupt();
}

bool OutputReader::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_cv_.wait_for(lock, limit, [this] { return ended_; });
}

void OutputReader::Remember(const std::string& line) {
  if (line.empty()) return;
  tail_.push_back(line);
  if (tail_.size() > kTailLines) tail_.pop_front();
}

void OutputReader::PostLines(std::string_view chunk) {
  for (std::string& line : splitter_.Feed(chunk)) {
    Remember(line);
    mailbox_.Post({run_, RunMessage::Kind::kLine, std::move(line)});
  }
}

std::string OutputReader::LastOutput() {
  std::string text;
  for (const std::string& line : tail_) text += line + "\n";
  // Standard error: its last kTailLines lines. A line cut by the kept tail's
  // start is dropped, unless it is all there is.
  LineSplitter lines;
  std::deque<std::string> errors;
  const std::string tail = child_->TakeErrorTail();
  for (std::string& line : lines.Feed(tail + "\n")) {
    if (!line.empty()) errors.push_back(std::move(line));
  }
  if (tail.size() >= ChildProcess::kErrorTailBytes && errors.size() > 1) errors.pop_front();
  while (errors.size() > kTailLines) errors.pop_front();
  for (const std::string& line : errors) text += line + "\n";
  return text;
}

void OutputReader::Loop() {
  while (!stopped_.load()) {
    // Asked before reading: once the child has ended, everything it wrote
    // is already in the pipe, so this pass reads its last output.
    const bool child_ended = child_->HasEnded();
    const std::size_t waiting = child_->BytesWaiting();
    if (waiting > 0 && !stopped_.load()) PostLines(child_->ReadOutput(waiting));
    if (child_ended) {
      if (stopped_.load()) break;
      // No carriage return will follow: an unfinished last line is still a line.
      std::string rest = splitter_.TakeRest();
      if (!rest.empty()) {
        Remember(rest);
        mailbox_.Post({run_, RunMessage::Kind::kLine, std::move(rest)});
      }
      mailbox_.Post({run_, RunMessage::Kind::kEnded, LastOutput()});
      break;
    }
    child_->Pause(kPollInterval);
  }
  if (stopped_.load())
    child_->WaitEnded();  // killed by Stop(): reap it here, off the window's thread
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  ended_cv_.notify_all();
}

}  // namespace tapewell
