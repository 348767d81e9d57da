// HTTPS with KESTREL_HTTP_CA_FILE naming a file that cannot be read: the
// system's trusted authorities still apply, so a server they trust is
// reached, and the unreadable file is reported on stderr once per process.
//
// "Trusted by the system" without changing the machine: this test program
// enters a private mount namespace and lays a bundle made of the system's
// default CA bundle (the one libcurl uses when told nothing else) plus the
// test CA over that bundle's path. Nobody outside this process sees it. The
// environment is set once, before any test runs, so this program runs alone.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/lifecycle.h"
#include "engine/send_request.h"
#include "engine/transfer.h"
#include "engine_test_support.h"
#include "platform/http/inet.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::HttpTestServer;
using kestrel::testing::ReadWholeFile;
using kestrel::testing::TestCertificates;
using testing::Narrow;
using testing::SessionFor;
using testing::SetText;

constexpr char kMissingCaFile[] = "/nonexistent/kestrel-system-ca-test.pem";

// The CA bundle libcurl trusts by default, or empty.
std::string DefaultCaBundle() {
  std::string bundle;
  if (CURL* curl = curl_easy_init()) {
    char* path = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) {
      bundle = path;
    }
    curl_easy_cleanup(curl);
  }
  return bundle;
}

bool WriteText(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// Enters a mount namespace of this process's own, with no propagation to or
// from the machine's. Root needs nothing more; anyone else also takes a user
// namespace that maps them to themselves.
std::string EnterPrivateMounts() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("unshare of a user namespace: ") + std::strerror(errno);
    }
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return std::string("user namespace mapping: ") + std::strerror(errno);
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("private mounts: ") + std::strerror(errno);
  }
  return std::string();
}

struct Shared {
  testing::TempDir dir;
  TestCertificates trusted;    // its CA joins the system's authorities
  TestCertificates untrusted;  // its CA is trusted by nobody
  std::string skip;            // why the system's authorities could not be extended
};
Shared* shared = nullptr;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    shared = new Shared;
    std::string error;
    ASSERT_TRUE(shared->trusted.Create({"IP:127.0.0.1"}, &error)) << error;
    ASSERT_TRUE(shared->untrusted.Create({"IP:127.0.0.1"}, &error)) << error;
    setenv(inet::kCaFileVariable, kMissingCaFile, 1);

    const std::string bundle = DefaultCaBundle();
    if (bundle.empty() || ::access(bundle.c_str(), R_OK) != 0) {
      shared->skip = "libcurl names no readable default CA bundle (\"" + bundle + "\")";
      return;
    }
    const std::string extended = shared->dir.File("system-and-test-ca.pem");
    std::string system = ReadWholeFile(bundle);
    if (!system.empty() && system.back() != '\n') system += '\n';
    ASSERT_TRUE(WriteText(extended, system + ReadWholeFile(shared->trusted.ca_file())));
    // Before any thread or request exists: everything later shares the view.
    shared->skip = EnterPrivateMounts();
    if (!shared->skip.empty()) return;
    ASSERT_EQ(::mount(extended.c_str(), bundle.c_str(), nullptr, MS_BIND, nullptr), 0)
        << "bind mount over " << bundle << ": " << std::strerror(errno);
  }
  void TearDown() override {
    delete shared;
    shared = nullptr;
  }
};
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

// Standard error of this process into a file, for one scope.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 2);
      ::close(fd);
    }
  }
  ~StderrCapture() { Restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() {
    Restore();
    return ReadWholeFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// One GET of `resource` over HTTPS from a fresh session; its result code.
std::int32_t ReadOver(std::uint16_t port, std::string* body, std::uint32_t* send_error) {
  auto session = SessionFor(port);
  SetText(*session, &HttpSession::protocol, "HTTPS");
  SetText(*session, &HttpSession::resource, "/x?body=trusted");
  std::int32_t result = Start(*session, WideText(u"direct"));
  if (result == 0) {
    testing::ProgressLog log;
    result = Read(*session, log.Callbacks());
    *body = Narrow(GetBuffer(*session));
  }
  *send_error = session->lastSendError;
  Stop(*session);
  return result;
}

TEST(SystemAuthorities, AnUnreadableCaFileLeavesTheSystemsAuthoritiesInForce) {
  ASSERT_NE(shared, nullptr);
  if (!shared->skip.empty()) {
    GTEST_SKIP() << "cannot add the test CA to the system's authorities for this process: "
                 << shared->skip;
  }
  HttpTestServer trusted, untrusted;
  std::string error;
  ASSERT_TRUE(trusted.Start({shared->trusted.cert_file(), shared->trusted.key_file()}, &error))
      << error;
  ASSERT_TRUE(
      untrusted.Start({shared->untrusted.cert_file(), shared->untrusted.key_file()}, &error))
      << error;

  StderrCapture capture(shared->dir.File("stderr.txt"));
  // Two sessions, each reading the variable when it starts.
  for (int i = 0; i < 2; ++i) {
    std::string body;
    std::uint32_t send_error = 0;
    EXPECT_EQ(ReadOver(trusted.port(), &body, &send_error), 0) << i << ": " << send_error;
    EXPECT_EQ(body, "trusted") << i;
  }
  // Certificates are still checked: an authority the system does not know
  // is refused.
  std::string body;
  std::uint32_t send_error = 0;
  EXPECT_EQ(ReadOver(untrusted.port(), &body, &send_error), kCodeRequestFailed);
  EXPECT_EQ(send_error, inet::kErrorInvalidCa);

  const std::string text = capture.Text();
  const std::size_t at = text.find(kMissingCaFile);
  ASSERT_NE(at, std::string::npos) << "not reported: " << text;
  EXPECT_NE(text.find(inet::kCaFileVariable), std::string::npos) << text;
  EXPECT_EQ(text.find(kMissingCaFile, at + 1), std::string::npos) << "reported twice: " << text;
}

}  // namespace
}  // namespace kestrel::engine
