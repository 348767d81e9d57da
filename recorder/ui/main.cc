// Tapewell: records an internet radio stream with the console recorder
// "record" that lies beside this program, and shows what it reports.
//   Tapewell <recorder parameters...>     e.g.  Tapewell -d /home/me/Music <url>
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
#include "platform/shell_open.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  // Every parameter belongs to the recorder; Qt sees none of them.
  const std::vector<std::string> args(argv + 1, argv + argc);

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
  tapewell::TForm1 form(
      {tapewell::ProgramFolder(), args, tapewell::kDataFileName, tapewell::OpenInShell});
  if (process_signals) form.WatchProcessSignals(*process_signals);
  form.show();
  return app.exec();
}
