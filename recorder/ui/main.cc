// Tapewell: records an internet radio stream with the console recorder
// "record" that lies beside this program (or, installed, in lib/tapewell/),
// and shows what it reports.
//   Tapewell <recorder parameters...>     e.g.  Tapewell <url> -d /home/me/Music
//   Tapewell --version | --help          (only as the one parameter)
// Another program requests new parameters by writing them into "data.dat"
// in the working directory and sending SIGUSR1 to this process. SIGTERM,
// SIGINT and SIGHUP close the window, which stops the recorder.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process_signals.h"
#include "platform/program_folder.h"
#include "platform/recorder_path.h"
#include "platform/shell_open.h"
#include "ui/Unit1.h"

namespace {

constexpr char kUsage[] = R"(Usage: Tapewell RECORDER-PARAMETERS...
       Tapewell --version | --help

Records an internet radio stream with the console recorder "record" and shows
what it reports: stream, server, bitrate, meta interval, one row per track and
the size recorded. Every parameter goes to the recorder unchanged, e.g.
  Tapewell http://radio.example/stream -d /home/me/Music

The recorder is looked for as "record" in Tapewell's own folder, then at
)" TAPEWELL_INSTALLED_RECORDER R"( relative to it. It runs in Tapewell's folder.
Another program reloads the parameters by writing "data.dat" into Tapewell's
working directory and sending SIGUSR1. See Tapewell(1).
)";

// --version and --help count only as the one parameter; anything else goes
// to the recorder, as every parameter does.
bool AnswerInfoRequest(const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  if (args[0] == "--version") {
    std::printf("Tapewell %s\n", TAPEWELL_VERSION);
    return true;
  }
  if (args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Every parameter belongs to the recorder; Qt sees none of them.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Before the application object, so these work without a display.
  if (AnswerInfoRequest(args)) return 0;

  int error = 0;
  // First, so that an early reload request does not end the program.
  std::unique_ptr<tapewell::ProcessSignals> process_signals =
      tapewell::ProcessSignals::Install(&error);
  if (!process_signals) {
    std::fprintf(stderr,
                 "Tapewell: cannot listen for the reload signal SIGUSR1 (%s); reloads are off.\n",
                 std::strerror(error));
  }

  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  const std::string folder = tapewell::ProgramFolder();
  const tapewell::RecorderLookup recorder =
      tapewell::FindRecorder(folder, TAPEWELL_INSTALLED_RECORDER);
  tapewell::TForm1 form({folder, args, tapewell::kDataFileName, tapewell::OpenInShell,
                         recorder.path,
                         recorder.found ? "" : tapewell::RecorderMissingText(recorder)});
  if (process_signals) form.WatchProcessSignals(*process_signals);
  form.show();
  return app.exec();
}
