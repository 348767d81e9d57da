#include "core/controller.h"

#include <algorithm>
#include <utility>

#include "core/display_text.h"
#include "core/params.h"
#include "core/parse_line.h"
#include "platform/ansi_code_page.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/system_error.h"

namespace tapewell {

RecorderController::RecorderController(RecorderView& view, WindowLoop& loop, ControllerSetup setup)
    : view_(view), loop_(loop), setup_(std::move(setup)) {
  if (mailbox_.ok()) loop_.Watch(mailbox_.fd(), [this] { DeliverOutput(); });
}

RecorderController::~RecorderController() {
  FormDestroy();
}

void RecorderController::FormShow(const std::vector<std::string>& args) {
  params_.clear();
  if (args.empty()) {
    view_.CloseWindow();
    return;
  }
  params_ = JoinRecorderParams(args);
  output_folder_ = DeriveOutputFolder(params_);
  Button1Click();
}

void RecorderController::Button1Click() {
  if (destroyed_) return;
  PruneRetired();
  if (running()) {
    StopRecorder();
  } else {
    StartRecorder();
  }
}

void RecorderController::StartRecorder() {
  // The executable path is passed apart; the command line is one blank and
  // the parameters, split as a Windows program would split it.
  const std::string command_line = " " + params_;
  LaunchRequest launch;
  launch.executable =
      setup_.recorder.empty() ? setup_.program_folder + kRecorderFileName : setup_.recorder;
  launch.args = SplitCommandLine(command_line);
  launch.command_line = command_line;
  launch.working_dir = setup_.program_folder;

  int error = mailbox_.ok() ? 0 : mailbox_.error();
  std::unique_ptr<ChildProcess> child;
  if (error == 0) child = ChildProcess::Start(launch, &error);
  if (!child) {
    // A long command line is cut: the whole of it helps nobody and costs the
    // window dearly.
    std::string report = "Failed to execute " + CutText(command_line, kReportedCommandLine) +
                         " : " + std::to_string(error) + " (" + StartErrorText(error) + ")";
    if (!setup_.start_failure_hint.empty()) report += "\n" + setup_.start_failure_hint;
    view_.ReportError(ToDisplayText(report));
    return;
  }
  // The previous run's recorder has ended by itself, unnoticed so far.
  if (current_) Retire(std::move(current_));
  started_at_ = std::chrono::steady_clock::now();
  current_ = std::make_unique<OutputReader>(++last_run_, std::move(child), mailbox_);
  view_.SetButtonCaption(kStopCaption);
}

void RecorderController::StopRecorder() {
  current_->Stop();
  Retire(std::move(current_));
  view_.SetButtonCaption(kStartCaption);
}

void RecorderController::Retire(std::unique_ptr<OutputReader> reader) {
  // Waits at most kStopWait; a reader that needs longer finishes on its own.
  if (!reader->WaitEnded(kStopWait)) retired_.push_back(std::move(reader));
}

void RecorderController::PruneRetired() {
  std::erase_if(retired_, [](const std::unique_ptr<OutputReader>& r) {
    return r->WaitEnded(std::chrono::milliseconds(0));
  });
}

void RecorderController::AsyncProcess1Terminate(const std::string& last_output) {
  view_.SetButtonCaption(kStartCaption);
  const auto lasted = std::chrono::steady_clock::now() - started_at_;
  Retire(std::move(current_));  // its thread has posted its last message
  if (lasted >= kEarlyEnd) return;
  std::string report = "The recorder ended right after it started. ";
  if (last_output.empty()) {
    report += "It wrote nothing.";
  } else {
    report += "Its last output:\n";
    std::size_t from = 0;
    while (from < last_output.size()) {
      std::size_t end = last_output.find('\n', from);
      if (end == std::string::npos) end = last_output.size();
      report += CutText(last_output.substr(from, end - from), 200) + "\n";
      from = end + 1;
    }
  }
  report += "\nCheck the recorder's parameters: " + CutText(params_, 200);
  view_.ReportError(ToDisplayText(report));
}

void RecorderController::DeliverOutput() {
  bool lines = false;
  for (RunMessage& m : mailbox_.Take(kLinesPerTurn)) {
    // Only the current run reaches the window; a stopped run's lines are dropped.
    if (!current_ || m.run != current_->run()) continue;
    if (m.kind == RunMessage::Kind::kLine) {
      ParseRecorderLine(m.line, view_, rows_);
      lines = true;
    } else {
      AsyncProcess1Terminate(m.line);
    }
  }
  if (lines) view_.LinesDelivered();
}

void RecorderController::SpeedButton1Click() {
  if (setup_.open_folder) setup_.open_folder(FolderToOpen(output_folder_, setup_.program_folder));
}

void RecorderController::Reload() {
  if (destroyed_) return;
  DataFileResult file = ReadDataFile(setup_.data_file);
  if (!file.ok) {
    // Taken by the reload that still waits: part of the same burst.
    if (file.missing && loop_.TimerActive()) return;
    view_.ReportError(ToDisplayText(file.error));
    return;
  }
  if (!file.error.empty()) view_.ReportError(ToDisplayText(file.error));  // not deleted
  // The file holds ANSI code page bytes; where the system has that code page
  // they are kept as UTF-8 like every other text (the system converts them
  // back for the recorder), elsewhere as they are.
  std::string utf8;
  params_ = AnsiToUtf8(file.params, &utf8) ? std::move(utf8) : std::move(file.params);
  output_folder_ = DeriveOutputFolder(params_);
  if (running()) Button1Click();
  // Enabling an enabled timer leaves it as it is: reloads within 100 ms
  // lead to one start, with the newest parameters.
  if (!loop_.TimerActive()) loop_.StartTimer(kReloadDelayMs, [this] { IdleTimer1Timer(); });
}

void RecorderController::IdleTimer1Timer() {
  Button1Click();  // a toggle: undoes a start by hand made since the reload
  loop_.StopTimer();
}

void RecorderController::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  loop_.StopTimer();
  if (mailbox_.ok()) loop_.Unwatch(mailbox_.fd());
  if (current_) current_->Stop();
  current_.reset();
  retired_.clear();    // joins every reader
  mailbox_.TakeAll();  // lines still queued are dropped
}

}  // namespace tapewell
