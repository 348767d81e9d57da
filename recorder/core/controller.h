// The recorder window's behaviour without the toolkit: starting and stopping
// the recorder, its output reaching the parser, the parameter reload and the
// folder button. Every method runs on the window's thread.
#ifndef TAPEWELL_CORE_CONTROLLER_H_
#define TAPEWELL_CORE_CONTROLLER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/output_reader.h"
#include "core/recorder_view.h"
#include "core/run_mailbox.h"
#include "core/track_index.h"
#include "core/window_loop.h"

namespace tapewell {

#if defined(_WIN32)
inline constexpr char kRecorderFileName[] = "record.exe";
#else
inline constexpr char kRecorderFileName[] = "record";
#endif
inline constexpr char kStartCaption[] = "Start";
inline constexpr char kStopCaption[] = "Stop";

struct ControllerSetup {
  std::string program_folder;             // Tapewell's own folder, ending with the separator
  std::string data_file = kDataFileName;  // the reload file; relative means the working directory
  std::function<void(const std::string&)> open_folder;  // the shell's "open"
  // The recorder's path; empty means program_folder + kRecorderFileName.
  std::string recorder;
  // Added to a failed start's report, e.g. where the recorder was looked for.
  std::string start_failure_hint;
};

class RecorderController {
 public:
  static constexpr int kReloadDelayMs = 100;
  static constexpr std::chrono::milliseconds kStopWait{100};
  // Recorder lines applied per turn of the window's event loop; the rest
  // wait for the next turn, so that clicks, timers and signals are served
  // in between however fast the recorder writes.
  static constexpr std::size_t kLinesPerTurn = 256;
  // A run that ends sooner than this after its start is reported, with the
  // recorder's last output: it most likely refused its parameters.
  static constexpr std::chrono::seconds kEarlyEnd{2};
  // The command line in a failed start's report is cut to this many bytes.
  static constexpr std::size_t kReportedCommandLine = 1000;

  RecorderController(RecorderView& view, WindowLoop& loop, ControllerSetup setup);
  ~RecorderController();  // FormDestroy()
  RecorderController(const RecorderController&) = delete;
  RecorderController& operator=(const RecorderController&) = delete;

  // The window is shown: builds the parameters from `args` and starts the
  // recorder, or closes the window when there are none.
  void FormShow(const std::vector<std::string>& args);
  // Start/Stop toggle.
  void Button1Click();
  // Opens the output folder.
  void SpeedButton1Click();
  // The reload request: new parameters from the reload file, restart 100 ms
  // later. Requests come in bursts: one that finds no reload file while an
  // earlier reload still waits for its restart belongs to that burst and
  // changes nothing.
  void Reload();
  // The one-shot timer a reload armed.
  void IdleTimer1Timer();
  // Stops the recorder and the reader before the window goes away.
  void FormDestroy();

  // The recorder is running while its child process is active, whether or
  // not the window has heard of its end yet.
  bool running() const { return current_ != nullptr && current_->ChildActive(); }
  const std::string& recorder_params() const { return params_; }
  const std::string& output_folder() const { return output_folder_; }

 private:
  void StartRecorder();
  void StopRecorder();
  void AsyncProcess1Terminate(const std::string& last_output);
  void DeliverOutput();
  void Retire(std::unique_ptr<OutputReader> reader);
  void PruneRetired();

  RecorderView& view_;
  WindowLoop& loop_;
  const ControllerSetup setup_;
  std::string params_;         // RecorderParams
  std::string output_folder_;  // OutputFolder
  RunMailbox mailbox_;
  std::uint64_t last_run_ = 0;
  std::unique_ptr<OutputReader> current_;
  std::chrono::steady_clock::time_point started_at_;  // of the current run
  TrackIndex rows_;                                   // the track list's rows
  // Stopped readers that had not ended within kStopWait; joined later.
  std::vector<std::unique_ptr<OutputReader>> retired_;
  bool destroyed_ = false;
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_CONTROLLER_H_
