// kestrel-host end to end: a script against the framework's test plug-in,
// the real binary as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Status stays -1 when the shell could not be started or did not exit normally, so it cannot match
// the exit codes 0, 1 and 2 the tests expect.
struct HostRun {
  std::string output;
  int status = -1;
};

// popen hands the command to a shell, so `arguments` is shell text: a host argument with spaces, &
// or > needs single quotes, as in ':load t'. The 2>&1 puts error messages into the same string as
// the replies, which lets a test compare both at once.
HostRun RunHost(const std::string& arguments) {
  HostRun run;
  std::string command = std::string(KESTREL_HOST) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  // The loop above has read to the end of the output by now. Closing earlier could end a host that
  // is still writing.
  int status = pclose(pipe);
  // The wait status holds an exit code only after a normal exit.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Returns the path of a new temporary file; the caller removes it once the host has run. mkstemp
// writes the chosen name over the X's, so `path` has to be a modifiable array.
std::string WriteScript(const std::string& text) {
  char path[] = "/tmp/kestrel-host-test-XXXXXX";
  int fd = mkstemp(path);
  // Only the name is needed here. The file now exists, which keeps the name taken until the stream
  // below opens it again.
  if (fd >= 0) close(fd);
  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before a host can read it.
  std::ofstream(path) << text;
  return path;
}

// Compares a whole session with its transcript. "> " repeats a step, "= " gives its result, two
// spaces start an output and "! " a notification; the script's comment line leaves no trace.
TEST(HostEndToEndTest, RunsAScriptAndPrintsRepliesAndNotifications) {
  const std::string script = WriteScript(
      "# a session\n"
      ":properties\n"
      ":load web\n"
      ":moniker base=/srv\n"
      "web.echo text=\"two words\" out=o\n"
      "web.probe name=path path=base/x value=v\n"
      "web.sequence\n"
      "&web.wait ->done ms=60\n"
      ":wait 5000\n"
      "web.nosuch\n"
      ":aliases\n"
      ":unload web\n"
      "web.echo\n");
  // The directive on the command line comes before -s and is expected to run first, so its reply
  // heads the transcript.
  HostRun run = RunHost(std::string(KESTREL_TEST_PLUGIN) + " ':get plugin_version' -s " + script);
  std::remove(script.c_str());
  EXPECT_EQ(run.status, 0);
  // The codes -3 (unknown command) and -2 (alias already unloaded) are results of single steps;
  // the host still ends with 0. The 60 ms of web.wait put its report after the line of :wait,
  // which makes the order fixed enough for an exact comparison.
  EXPECT_EQ(run.output,
            "> :get plugin_version\n"
            "= 0 \"45\"\n"
            "> :properties\n"
            "  Plugin_Name = \"HTTP\"\n"
            "  Plugin_Version = \"45\"\n"
            "  Plugin_Author = \"Velmora Inc.\"\n"
            "  Plugin_Description = \"A fully functional HTTP/HTTPS client for Flash.\"\n"
            "  Min_Kestrel_Ver = \"03.01.0000\"\n"
            "> :load web\n"
            "= 0\n"
            "> :moniker base=/srv\n"
            "= 0\n"
            "> web.echo text=\"two words\" out=o\n"
            "= 0\n"
            "  o = \"two words\"\n"
            "> web.probe name=path path=base/x value=v\n"
            "= 0\n"
            "  v = \"/srv//x\"\n"
            "> web.sequence\n"
            "= 0\n"
            "  v = \"b\"\n"
            "  w = \"c\"\n"
            "> &web.wait ->done ms=60\n"
            "= 0\n"
            "> :wait 5000\n"
            "! done = \"0\"\n"
            "= idle\n"
            "> web.nosuch\n"
            "= -3\n"
            "> :aliases\n"
            "= 0 \"WEB\"\n"
            "> :unload web\n"
            "= 0\n"
            "> web.echo\n"
            "= -2\n");
}

// Without a :wait the script is over long before the 60 seconds are. The host must stop the
// command and still print its return variable, here "1" where a command that ran to its end
// reports "0".
TEST(HostEndToEndTest, CommandsStillRunningAtTheEndAreStopped) {
  HostRun run = RunHost(std::string(KESTREL_TEST_PLUGIN) + " ':load t' '&t.wait ->w ms=60000'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "> :load t\n= 0\n> &t.wait ->w ms=60000\n= 0\n! w = \"1\"\n");
}

TEST(HostEndToEndTest, BadScriptLinesAreAllReportedAndNothingRuns) {
  const std::string script = WriteScript(":load web\nweb\n:sleep x\nweb.echo\n");
  HostRun run = RunHost(std::string(KESTREL_TEST_PLUGIN) + " -s " + script);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, script +
                            ":2: expected ALIAS.COMMAND (for example web.host "
                            "host=example.org) or a directive such as :load web, got 'web'\n" +
                            script + ":3: expected :sleep MILLISECONDS, got 'x'\n");
  std::remove(script.c_str());
}

// getline drops the line ends, and a newline at the very end of the text gives no extra empty
// line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lines of `lines` from `from` up to the next "= idle" (excluded); `from`
// moves past it. Empty when there is no "= idle" left.
std::vector<std::string> UntilIdle(const std::vector<std::string>& lines, std::size_t* from) {
  // `*from` must not lie beyond the end of `lines`.
  auto idle = std::find(lines.begin() + static_cast<long>(*from), lines.end(), "= idle");
  // `*from` stays where it was, which tells this case from a "= idle" found at once, where the
  // part is empty too.
  if (idle == lines.end()) return {};
  std::vector<std::string> part(lines.begin() + static_cast<long>(*from), idle);
  *from = static_cast<std::size_t>(idle - lines.begin()) + 1;
  return part;
}

// Looks at the first occurrence of both lines and is false when one is missing. Lines recur from
// pass to pass, so callers hand in the lines of a single pass.
bool Before(const std::vector<std::string>& lines, const std::string& a, const std::string& b) {
  auto ia = std::find(lines.begin(), lines.end(), a);
  auto ib = std::find(lines.begin(), lines.end(), b);
  return ia != lines.end() && ib != lines.end() && ia < ib;
}

// Splits the output at the "= idle" lines, one for each :wait, and checks the parts one after
// another.
TEST(HostEndToEndTest, RepeatRunsItsBlockAndWaitEndsAfterEveryReport) {
  // Two calls at once per pass; :wait must not end before either has
  // reported all it has, outputs and return variable alike. A block of
  // zero passes is skipped; a call without a return variable is waited for
  // as well.
  const std::string script = WriteScript(
      ":load t\n"
      ":repeat 3\n"
      "&t.count ->counted variable=c count=3\n"
      "&t.echo ->done text=x out=o\n"
      ":repeat 0\n"
      "t.nosuch\n"
      ":end\n"
      ":wait 5000\n"
      ":end\n"
      "&t.echo ->\"\" text=y out=o\n"
      ":wait 5000\n"
      "&t.echo ->o text=z out=o\n"
      ":wait 5000\n"
      ":echo after\n");
  HostRun run = RunHost(std::string(KESTREL_TEST_PLUGIN) + " -s " + script);
  std::remove(script.c_str());
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = SplitLines(run.output);
  // Ends the test here if the output is too short for the fixed indexes below.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "> :load t");
  EXPECT_EQ(lines[1], "= 0");
  EXPECT_EQ(lines[2], "> :repeat 3");
  // The first pass starts after the three lines checked above.
  std::size_t at = 3;
  // What one pass prints, in whatever order. t.nosuch is absent because its block has zero passes,
  // and the one "> :end" is that of the inner block; the outer one is expected once, after the
  // last pass.
  const std::vector<std::string> pass = {"> &t.count ->counted variable=c count=3",
                                         "= 0",
                                         "! c = \"1\"",
                                         "! c = \"2\"",
                                         "! c = \"3\"",
                                         "! counted = \"0\"",
                                         "> &t.echo ->done text=x out=o",
                                         "= 0",
                                         "! o = \"x\"",
                                         "! done = \"0\"",
                                         "> :repeat 0",
                                         "> :end",
                                         "> :wait 5000"};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> got = UntilIdle(lines, &at);
    // Reports come from running commands and may fall between the lines of later steps, so the
    // contents are compared without their order. The checks below then demand the orders that must
    // hold.
    EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), pass.begin(), pass.end()))
        << "pass " << i << " of:\n"
        << run.output;
    // The first count has to precede the other two and the return variable.
    for (const char* later : {"! c = \"2\"", "! c = \"3\"", "! counted = \"0\""}) {
      EXPECT_TRUE(Before(got, "! c = \"1\"", later)) << run.output;
    }
    // A return variable is reported after the outputs of its call.
    EXPECT_TRUE(Before(got, "! o = \"x\"", "! done = \"0\"")) << run.output;
    EXPECT_TRUE(Before(got, "> :repeat 0", "> :end")) << run.output;
    EXPECT_TRUE(Before(got, "> :end", "> :wait 5000")) << run.output;
  }
  // Guards the access to lines[at] below.
  ASSERT_LT(at, lines.size());
  EXPECT_EQ(lines[at - 1], "= idle");
  EXPECT_EQ(lines[at], "> :end");
  for (const char* text : {"y", "z"}) {
    // The increment steps over one known line first: "> :end" before the part for y, and the line
    // of the z call before the part for z.
    std::vector<std::string> got = UntilIdle(lines, &++at);
    // The z call uses o for its output and its return variable alike, so the search is for the
    // line with the output's value.
    const std::string o = std::string("! o = \"") + text + "\"";
    EXPECT_NE(std::find(got.begin(), got.end(), o), got.end()) << run.output;
  }
  // Nothing may follow the echo, such as a late report of an earlier call.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(at), lines.end()),
            (std::vector<std::string>{"> :echo after", "after"}));
}

// Arguments count from the plug-in's path: the path is 1, ':load t' is 2 and ':repeat 2' is 3. The
// missing line for :load shows that nothing ran.
TEST(HostEndToEndTest, UnpairedRepeatIsRefusedBeforeAnythingRuns) {
  HostRun run = RunHost(std::string(KESTREL_TEST_PLUGIN) + " ':load t' ':repeat 2' 't.echo'");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "argument 3: :repeat without an :end after it\n");
}

// Status 2 stands for a command line the host cannot use, 1 for a plug-in it cannot load. Asking
// for help is no error and gives 0.
TEST(HostEndToEndTest, UsageErrors) {
  EXPECT_EQ(RunHost("").status, 2);
  EXPECT_EQ(RunHost("--bogus").status, 2);
  EXPECT_EQ(RunHost("/nonexistent/libHTTP.so ':get Plugin_Name'").status, 1);
  HostRun help = RunHost("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: kestrel-host"), std::string::npos);
}

}  // namespace
