// kestrel-host: a host for the HTTP plug-in, for people and for tests.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host_window.h"
#include "notification_printer.h"
#include "output.h"
#include "plugin_loader.h"
#include "progress.h"
#include "return_watch.h"
#include "runner.h"
#include "script.h"
#include "text.h"

namespace {

// Scans the command line, gathers the script lines into one list and has the whole list parsed
// before the plug-in is loaded. Then it opens the window, loads the plug-in and lets a Runner
// carry out the steps. Meanwhile the window's reader thread passes each notification to the
// progress bar or the printer, and then to the ReturnWatch that the Runner shares. Shutdown has a
// fixed order: the Runner finishes, the plug-in is unloaded while the window can still receive,
// and the window closes before the bar is finished.
constexpr char kUsage[] = R"(Usage: kestrel-host [OPTIONS] PLUGIN [LINE...]

Loads the plug-in library PLUGIN, gives it a notification window and runs
script lines: each LINE argument, then the lines of every --script file.
Every reply pair and every notification is printed as it arrives.

Options:
  -s, --script FILE   run the lines of FILE ("-" reads standard input)
  --progress VAR      draw the values posted to VAR (the onProgress target of
                      a read) as a progress bar on standard error instead of
                      printing them
  --total BYTES       the size the bar counts towards
  --total-from VAR    take that size from the value reported to VAR (the
                      result of a getContentLength call); without a size the
                      bar is a byte counter with the rate
  -h, --help          show this text
  --version           show the version of kestrel-host

Script lines:
  ALIAS.COMMAND [NAME=VALUE ...]        run the command and wait (DispatchSync);
                                        prints "= CODE" and each reply pair
  &ALIAS.COMMAND [->VAR] [NAME=VALUE ...]
                                        start the command (Dispatch); its result
                                        code goes to VAR (default "result")
  :load ALIAS | :unload ALIAS           load or unload an instance
  :get KEY | :set KEY VALUE             read or write a plug-in property
  :moniker NAME=PATH ...                set path monikers (Plugin_Moniker)
  :commands | :manifest | :properties | :aliases
  :wait [MS]                            until every &-call has reported its return
                                        variable, no command runs and no message
                                        is queued (at most MS, default 10000)
  :sleep MS | :echo TEXT | # comment
  :repeat N ... :end                    run the lines between N times (blocks nest)
Values may be quoted: name="two words", with \" \\ \n \r \t \uXXXX escapes.

Output: "> LINE" for each line run, "= CODE" for its result, "  VAR = "TEXT""
for reply pairs and "! VAR = "TEXT"" for notifications.
At the end, instances still loaded are unloaded (their commands are asked to
stop) and the plug-in is unloaded.

Exit status: 0 when every line ran, 1 when the plug-in or a script could not
be opened, 2 for usage errors and bad script lines (nothing is run then).
)";

using Line = kestrel::host::ScriptLine;

// Appends to *lines, so several scripts run one after the other. Every line is kept, blank ones
// too, and labelled with its place, such as "a.txt:3" for the third line of a.txt. Returns false
// only when the file cannot be opened.
bool ReadScript(const std::string& path, std::vector<Line>* lines) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path);
    if (!file) return false;
    in = &file;
  }
  std::string text;
  int number = 0;
  while (std::getline(*in, text)) {
    ++number;
    lines->push_back(Line{text, path + ":" + std::to_string(number), number});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrel::host;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string pluginPath;
  std::vector<Line> lines;
  std::vector<std::string> scripts;
  std::vector<Line> argumentLines;
  ProgressBar::Options progress;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Options are recognised after PLUGIN too, so a script line that is spelled like one of them
    // cannot be given as an argument.
    const std::string& a = args[i];
    if (a == "--progress" || a == "--total" || a == "--total-from") {
      if (i + 1 >= args.size()) {
        PrintError("kestrel-host: " + a + " needs a value (see --help)");
        return 2;
      }
      // The next argument is taken whatever it looks like: "--total --help" tries to read "--help"
      // as a number and ends with status 2.
      const std::string& value = args[++i];
      if (a == "--progress") progress.variable = FromUtf8(value);
      if (a == "--total-from") progress.totalVariable = FromUtf8(value);
      if (a == "--total") {
        char* end = nullptr;
        // strtoll leaves errno alone on success, so an old value would look like a range error.
        errno = 0;
        long long total = std::strtoll(value.c_str(), &end, 10);
        // An empty value has to be tested by itself, because end then points at the terminator
        // just as after a good number. "12k" fails since end stops at the "k".
        if (value.empty() || *end != 0 || errno != 0 || total < 0) {
          PrintError("kestrel-host: --total needs a byte count, not " + value);
          return 2;
        }
        progress.total = total;
      }
      continue;
    }
    // Acts at once, so mistakes further along the command line are not reported.
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "kestrel-host " KESTREL_VERSION "\n";
      return 0;
    }
    if (a == "-s" || a == "--script") {
      if (i + 1 >= args.size()) {
        PrintError("kestrel-host: " + a + " needs a FILE (see --help)");
        return 2;
      }
      scripts.push_back(args[++i]);
      continue;
    }
    if (pluginPath.empty()) {
      // Only the argument that would become PLUGIN is refused for a leading dash; later unknown
      // words become script lines and are left to ParseScript.
      if (!a.empty() && a[0] == '-' && a != "-") {
        PrintError("kestrel-host: unknown option " + a + " (see --help)");
        return 2;
      }
      pluginPath = a;
      continue;
    }
    // The label counts all arguments and the number only the script lines: in "kestrel-host p.so
    // a.b", the line a.b is "argument 2" with number 1.
    argumentLines.push_back(
        Line{a, "argument " + std::to_string(i + 1), static_cast<int>(argumentLines.size() + 1)});
  }
  if (pluginPath.empty()) {
    PrintError("kestrel-host: no PLUGIN given (see --help)");
    return 2;
  }
  // Argument lines come before script lines even when --script stands first on the command line.
  lines = argumentLines;
  for (const std::string& script : scripts) {
    if (!ReadScript(script, &lines)) {
      PrintError("kestrel-host: cannot read the script " + script);
      return 1;
    }
  }

  // Every line is checked before anything runs.
  std::vector<Step> steps;
  std::vector<std::string> errors;
  if (!ParseScript(lines, &steps, &errors)) {
    for (const std::string& e : errors) PrintError(e);
    return 2;
  }

  ReturnWatch returns;  // before the window: its reader reports to it
  HostWindow window;
  std::string error;
  ProgressBar bar(progress, stderr, isatty(STDERR_FILENO) != 0, TerminalWidth(STDERR_FILENO, 80));
  // Runs on the reader thread and holds references to bar and returns, so both must exist for as
  // long as notifications can arrive.
  auto show = [&bar, &returns](const Notification& n) {
    // Offer is asked only about well-formed pairs. When it declines, the bar is erased first so
    // that the printed line does not land behind it.
    if (!n.wellFormed || !bar.Offer(n.variable, n.text)) {
      bar.ClearLine();
      PrintNotification(n);
    }
    // Called also for values the bar has taken, and after the output, so the notification is
    // already shown when the watch learns of it.
    returns.Observe(n);
  };
  if (!window.Open(show, &error)) {
    PrintError("kestrel-host: " + error);
    return 1;
  }
  LoadedPlugin plugin;
  if (!plugin.Open(pluginPath, &error)) {
    PrintError("kestrel-host: " + error);
    return 1;
  }
  Runner runner(plugin, window, returns);
  runner.Connect();
  runner.RunAll(steps);
  runner.Finish();
  plugin.Close();  // queued notifications are delivered during the unload
  // Joins the reader thread; after this no handler call can draw on the bar.
  window.Close();
  bar.Finish();
  return 0;
}
