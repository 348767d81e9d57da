// A local file that cannot take the whole body: the test runs a Read in a
// child process whose file-size limit is a few kilobytes (with SIGXFSZ
// ignored, so that the write fails instead of killing the process).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/lifecycle.h"
#include "engine/transfer.h"
#include "engine_test_support.h"

namespace kestrel::engine {
namespace {

constexpr char kPortVariable[] = "KESTREL_ENGINE_FSIZE_PORT";
constexpr char kDirVariable[] = "KESTREL_ENGINE_FSIZE_DIR";
constexpr rlim_t kFileLimit = 4096;

// Runs in the child only (the parent sets the variables).
TEST(WriteFailureChild, AWriteBeyondTheFileSizeLimitFailsWith20) {
  const char* port = std::getenv(kPortVariable);
  const char* dir = std::getenv(kDirVariable);
  if (port == nullptr || dir == nullptr) GTEST_SKIP() << "runs inside WriteFailure only";
  auto session = testing::SessionFor(static_cast<std::uint16_t>(std::atoi(port)));
  const std::string path = std::string(dir) + "/limited.bin";
  testing::SetText(*session, &HttpSession::resource, "/x?size=100000");
  testing::SetText(*session, &HttpSession::local, path);
  session->WriteField(session->bufferSize, 1000);
  ASSERT_EQ(SetNotify(*session, WideText(u"onProgress"), WideText(u"p")), 0);
  ASSERT_EQ(Start(*session, WideText(u"direct")), 0);
  testing::ProgressLog log;
  EXPECT_EQ(Read(*session, log.Callbacks()), kCodeWriteFailed);
  std::vector<std::string> values = log.Values();
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), "-1");
  ASSERT_GE(values.size(), 2u);
  EXPECT_LE(std::stoul(values[values.size() - 2]), kFileLimit);
  // The session stays started, the file open until Stop.
  EXPECT_TRUE(CurrentConnection(*session).connection);
  Stop(*session);
  EXPECT_EQ(testing::ReadWholeFile(path).size(), kFileLimit);
}

TEST(WriteFailure, AFileSizeLimitFailsTheReadWith20) {
  kestrel::testing::HttpTestServer* server = testing::SharedServer();
  ASSERT_NE(server, nullptr);
  testing::TempDir dir;
  // Everything the child needs is prepared before the fork: between fork
  // and exec only async-signal-safe calls are made.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  variables.push_back(std::string(kPortVariable) + "=" + std::to_string(server->port()));
  variables.push_back(std::string(kDirVariable) + "=" + dir.path());
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string name = "engine_write_failure_child";
  std::string filter = "--gtest_filter=WriteFailureChild.*";
  char* argv[] = {name.data(), filter.data(), nullptr};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {kFileLimit, kFileLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    execve("/proc/self/exe", argv, envp.data());
    _exit(127);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 2000 && done == 0; ++i) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child did not finish";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's test failed (see its output above)";
}

}  // namespace
}  // namespace kestrel::engine
