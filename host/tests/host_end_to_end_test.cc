// kestrel-host end to end: a script against the framework's test plug-in,
// the real binary as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct HostRun {
  std::string output;
  int status = -1;
};

HostRun RunHost(const std::string& arguments) {
  HostRun run;
  std::string command = std::string(KESTREL_HOST) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string WriteScript(const std::string& text) {
  char path[] = "/tmp/kestrel-host-test-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream(path) << text;
  return path;
}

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
  HostRun run = RunHost(std::string(KESTREL_TEST_PLUGIN) + " ':get plugin_version' -s " + script);
  std::remove(script.c_str());
  EXPECT_EQ(run.status, 0);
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

TEST(HostEndToEndTest, UsageErrors) {
  EXPECT_EQ(RunHost("").status, 2);
  EXPECT_EQ(RunHost("--bogus").status, 2);
  EXPECT_EQ(RunHost("/nonexistent/libHTTP.so ':get Plugin_Name'").status, 1);
  HostRun help = RunHost("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: kestrel-host"), std::string::npos);
}

}  // namespace
