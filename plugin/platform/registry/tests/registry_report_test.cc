// An unusable registry file is reported on stderr once per process, in a
// child process that queries the registry several times.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf16Le;
using testing::AsUtf8;

// What one child run left behind. `out` comes through the pipe and `err` through a file, because
// popen hands back only one stream. Both stay empty when popen fails.
struct ProbeRun {
  std::string out;
  std::string err;
};

// Runs the probe with the registry file `file` and an HTTP proxy in the
// environment.
ProbeRun RunProbe(const testing::TempDir& dir, const std::string& file, int rounds) {
  // The child inherits this process's environment, so the variables must be set before popen; the
  // guard puts them back on every return. Unsetting the proxy variables first keeps the machine's
  // own proxy out of the expected output.
  testing::EnvGuard env;
  for (const char* name : testing::kProxyVariables) env.Unset(name);
  env.Set("http_proxy", "http://envproxy:3128");
  env.Set("KESTREL_REGISTRY_FILE", file);
  const std::string err_path = dir.path() + "/stderr.txt";
  const std::string command =
      std::string(KESTREL_REGISTRY_PROBE) + " " + std::to_string(rounds) + " 2>" + err_path;
  ProbeRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  // pclose waits for the child to end, so the stderr file is complete before it is opened below.
  EXPECT_EQ(::pclose(pipe), 0);
  std::ifstream err(err_path);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  return run;
}

// Counts newline characters, so an unterminated last line does not count: "a\nb" gives 1.
int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(RegistryReportTest, UnusableFileIsReportedOnceAndTheProxyStays) {
  testing::TempDir dir;
  struct Case {
    const char* label;
    std::string file;
    const char* says;
    const char* htm;  // the .htm status the probe prints
  };
  const Case cases[] = {
      {"not an export", dir.Write("notes.reg", AsUtf8("my proxy is envproxy\r\n", false)),
       "is not a registry export", "htm 1009"},
      {"a folder", dir.path(), "cannot be read (Is a directory)", "htm 1016"},
      {"a device", "/dev/null", "is not a regular file", "htm 1016"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Three rounds in one process tell a report per process from a report per query: stdout must
    // repeat its two lines three times while stderr holds a single line. The proxy status stays 0
    // because the environment still supplies the proxy when the file is unusable.
    const ProbeRun run = RunProbe(dir, c.file, 3);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("\"" + c.file + "\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("KESTREL_REGISTRY_FILE"), std::string::npos) << run.err;
    const std::string round = std::string(c.htm) + "\nproxy 0 envproxy:3128\n";
    EXPECT_EQ(run.out, round + round + round);
  }
}

TEST(RegistryReportTest, UsableAndMissingFilesAreNotReported) {
  testing::TempDir dir;
  // A missing file and a file of zero bytes both pass for an empty registry, so neither may cause
  // a message.
  const std::string files[] = {
      dir.Write("good.reg", AsUtf16Le("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"htmlfile\"\r\n")),
      dir.path() + "/missing.reg",
      dir.Write("empty.reg", {}),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const ProbeRun run = RunProbe(dir, file, 2);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("proxy 0 envproxy:3128"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace kestrel
