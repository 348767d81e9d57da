// What the plug-in does when the host process ends while commands run: the
// library is finalised then, running commands are asked to stop and given
// two seconds, their results are delivered, and a stuck command neither
// hangs nor crashes the exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct HelperRun {
  std::string output;
  int status = -1;
};

HelperRun RunHelper(const std::string& mode) {
  HelperRun run;
  // The helper ends its process with threads still running and its host
  // objects deliberately alive: a leak check at that moment means nothing
  // (and LeakSanitizer cannot stop threads that are busy exiting).
  std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" " +
                        std::string(KESTREL_EXIT_HELPER) + " " + KESTREL_TEST_PLUGIN + " " + mode;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

TEST(ExitTest, RunningCommandsAreStoppedAndTheirResultsDelivered) {
  HelperRun run = RunHelper("wait");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  EXPECT_EQ(run.output, "exiting\nw=1\n");
}

TEST(ExitTest, AStuckCommandDoesNotHangOrCrashTheExit) {
  HelperRun run = RunHelper("block");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  // The stopping command reports; the stuck one never does.
  EXPECT_EQ(run.output, "exiting\nw=1\n");
}

}  // namespace
