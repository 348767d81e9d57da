// The recorder window's behaviour without the toolkit: starting and stopping
// the recorder, its output reaching the parser, the parameter reload and the
// folder button. Every method runs on the window's thread.
#ifndef TAPEWELL_CORE_CONTROLLER_H_
#define TAPEWELL_CORE_CONTROLLER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/output_reader.h"
#include "core/recorder_view.h"
#include "core/run_mailbox.h"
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
  // The reload request: new parameters from the reload file, restart 100 ms later.
  void Reload();
  // The one-shot timer a reload armed.
  void IdleTimer1Timer();
  // Stops the recorder and the reader before the window goes away.
  void FormDestroy();

  bool running() const { return current_ != nullptr; }
  const std::string& recorder_params() const { return params_; }
  const std::string& output_folder() const { return output_folder_; }

 private:
  void StartRecorder();
  void StopRecorder();
  void AsyncProcess1Terminate();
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
  // Stopped readers that had not ended within kStopWait; joined later.
  std::vector<std::unique_ptr<OutputReader>> retired_;
  bool destroyed_ = false;
};

}  // namespace tapewell

#endif  // TAPEWELL_CORE_CONTROLLER_H_
