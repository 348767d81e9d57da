// Real servers for tests, started and stopped by the test itself, on
// loopback with ephemeral ports:
//   HttpTestServer  the scriptable HTTP/1.1 server (http_test_server.py; its
//                   query-string script is described at the top of that file),
//                   plain or HTTPS;
//   TestCertificates  a test CA and a server certificate made with openssl;
//   TinyProxy       tinyproxy in the foreground with a generated config,
//                   optionally asking for Basic credentials;
//   Squid           squid without a cache, one open port and one that asks
//                   for Basic credentials (basic_ncsa_auth); it starts slowly,
//                   so a test program starts one and shares it.
// Every wait is bounded; destructors stop what was started.
//
// Typical use in a GoogleTest suite:
//   static kestrel::testing::HttpTestServer server;       // in SetUpTestSuite
//   std::string error;
//   ASSERT_TRUE(server.Start({}, &error)) << error;
//   ... server.port(), server.Url("/echo?status=404") ...
#ifndef KESTREL_PLATFORM_HTTP_TESTS_SERVERS_TEST_SERVERS_H_
#define KESTREL_PLATFORM_HTTP_TESTS_SERVERS_TEST_SERVERS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::testing {

// A fresh folder under the system's temporary folder, removed with all its
// content by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A child process with its stdin and stdout connected to pipes. Closing stdin
// is the first stop signal (the test server exits on it), then SIGTERM, then
// SIGKILL.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // `argv[0]` is looked up in PATH. stderr goes to `stderr_path` (or stays
  // the test's own when empty).
  bool Start(const std::vector<std::string>& argv, const std::string& stderr_path,
             std::string* error);
  // One line of the child's stdout (without its newline), waiting at most
  // `timeout`; false on time-out or end of output.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout);
  bool running() const { return pid_ > 0; }
  // False once the child has exited (it is then reaped).
  bool Alive();
  // Stops the child and waits for it (at most a few seconds).
  void Stop();
  // Kills the child at once (SIGKILL) and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
};

// Runs a command to its end (at most `timeout`); true when it exits with 0.
// Its output goes to `output` when given.
bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                std::string* output);

// A test CA and one server certificate signed by it, as PEM files in a
// temporary folder.
class TestCertificates {
 public:
  // `alt_names` are subjectAltName entries such as "DNS:localhost" or
  // "IP:127.0.0.1". The server certificate is valid for `valid_days` from
  // now; a negative count gives one that has already expired.
  bool Create(const std::vector<std::string>& alt_names, std::string* error, int valid_days = 2);

  const std::string& ca_file() const { return ca_file_; }
  const std::string& cert_file() const { return cert_file_; }
  const std::string& key_file() const { return key_file_; }

 private:
  TempDir dir_;
  std::string ca_file_;
  std::string cert_file_;
  std::string key_file_;
};

// The absolute path of http_test_server.py.
std::string HttpTestServerScript();

class HttpTestServer {
 public:
  struct Options {
    std::string cert_file;  // both set: HTTPS
    std::string key_file;
  };

  bool Start(const Options& options, std::string* error);
  void Stop() { process_.Stop(); }
  bool running() const { return process_.running(); }

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + object (https:// for an HTTPS server).
  std::string Url(std::string_view object) const;

 private:
  ChildProcess process_;
  std::uint16_t port_ = 0;
  bool secure_ = false;
};

class TinyProxy {
 public:
  struct Options {
    std::string user;  // both empty: no authentication asked for
    std::string password;
  };

  bool Start(const Options& options, std::string* error);
  void Stop() { process_.Stop(); }

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", the proxy text of an internet session.
  std::string Address() const;
  // The proxy's log (for failure messages).
  std::string Log() const;

 private:
  TempDir dir_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

class Squid {
 public:
  Squid() = default;
  ~Squid() { Stop(); }
  Squid(const Squid&) = delete;
  Squid& operator=(const Squid&) = delete;

  struct Options {
    std::string user = "agent";  // the one account of the authenticating port
    std::string password = "s3cret";
  };

  // False (with the reason) when squid cannot run; `*missing` (may be null)
  // is set when squid or basic_ncsa_auth is not installed at all.
  bool Start(const Options& options, std::string* error, bool* missing = nullptr);
  // Kills squid at once: nothing of it is worth a graceful shutdown.
  void Stop() { process_.Kill(); }
  bool running() const { return process_.running(); }

  // The port that lets every loopback client through.
  std::uint16_t port() const { return port_; }
  // The port that answers 407 unless the request carries the account.
  std::uint16_t auth_port() const { return auth_port_; }
  // The access log (one line per request, with its URL; written once squid
  // has finished the request, which may be a moment after the client has).
  // Requests squid forwards carry a "Via:" header line.
  std::string Log() const;

 private:
  TempDir dir_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
  std::uint16_t auth_port_ = 0;
};

// A loopback port that nothing listened on a moment ago (a connection to it
// is refused unless something binds it meanwhile).
std::uint16_t UnusedPort();

// True when something accepts connections on the loopback port now.
bool CanConnect(std::uint16_t port);

// Writes `text` as the whole file; false when it cannot.
bool WriteFile(const std::string& path, const std::string& text);

// The whole content of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// The body that a script's size=N gives: "abc...z" repeated, N bytes.
std::string PatternBody(std::size_t size);

}  // namespace kestrel::testing

#endif  // KESTREL_PLATFORM_HTTP_TESTS_SERVERS_TEST_SERVERS_H_
