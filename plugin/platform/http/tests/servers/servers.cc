// The test HTTP server, the test certificates and tinyproxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/http/tests/servers/test_servers.h"

#ifndef KESTREL_HTTP_TEST_SERVER_DIR
#error "KESTREL_HTTP_TEST_SERVER_DIR must name the folder of http_test_server.py"
#endif

namespace kestrel::testing {
namespace {

using std::chrono::milliseconds;

// Starts loopback servers for the tests and makes the files they need. TinyProxy::Start picks a
// port with UnusedPort, writes it into a config file and polls CanConnect until the proxy listens.
// HttpTestServer works the other way round: the script chooses the port and prints it, and Start
// reads that line. TestCertificates::Create runs openssl in three dependent steps, and the
// resulting paths can go into HttpTestServer::Options. The Start and Create methods report failure
// by returning false with a reason in `*error`.
constexpr milliseconds kStartTimeout{15000};
// Applies to each openssl command separately, so the three steps of Create may take up to 60
// seconds together.
constexpr milliseconds kOpensslTimeout{20000};

}  // namespace

// Only the TCP connection is tried and then closed, so the server sees a client that sends no
// request. Success says that something listens on the port, not which program it is.
bool CanConnect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

bool WriteFile(const std::string& path, const std::string& text) {
  // If the file can't be opened, the stream is already in a failed state, the write does nothing
  // and the result is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint16_t UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // The zeroed sin_port asks the kernel to choose a free port, and getsockname then tells which
  // one. The socket never listens and is closed before returning, so the port is not reserved. 0
  // is returned when a call fails.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

std::string PatternBody(std::size_t size) {
  std::string body(size, '\0');
  // The letters wrap after 26: index 25 gives 'z' and index 26 gives 'a' again, so a body of 28
  // bytes ends in "zab".
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

bool TestCertificates::Create(const std::vector<std::string>& alt_names, std::string* error,
                              int valid_days) {
  if (dir_.path().empty()) {
    *error = "no temporary folder for the certificates";
    return false;
  }
  // The paths are set before the files exist, so the getters return names even when a later step
  // fails. Rely on them only after Create has returned true.
  ca_file_ = dir_.File("ca.pem");
  cert_file_ = dir_.File("server.pem");
  key_file_ = dir_.File("server.key");
  std::string ca_key = dir_.File("ca.key"), csr = dir_.File("server.csr");
  std::string extensions = dir_.File("server.ext");
  std::string names;
  for (const std::string& name : alt_names) names += (names.empty() ? "" : ",") + name;
  if (!WriteFile(extensions,
                 "basicConstraints=CA:FALSE\n"
                 "keyUsage=critical,digitalSignature,keyEncipherment\n"
                 "extendedKeyUsage=serverAuth\n"
                 "subjectAltName=" +
                     names + "\n")) {
    *error = "could not write " + extensions;
    return false;
  }
  // The order matters: the first command makes the CA key and its self-signed certificate, the
  // second the server key and a signing request, and the third signs that request using the files
  // of both. "-nodes" leaves the keys unencrypted, so nothing asks for a passphrase.
  const std::vector<std::vector<std::string>> steps = {
      {"openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:prime256v1",
       "-nodes",
       "-keyout",
       ca_key,
       "-out",
       ca_file_,
       "-days",
       "2",
       "-subj",
       "/CN=Kestrel Test CA",
       "-addext",
       "basicConstraints=critical,CA:TRUE",
       "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", key_file_, "-out", csr, "-subj", "/CN=Kestrel Test Server"},
      {"openssl", "x509", "-req", "-in", csr, "-CA", ca_file_, "-CAkey", ca_key, "-CAcreateserial",
       "-out", cert_file_, "-days", std::to_string(valid_days), "-extfile", extensions},
  };
  for (const std::vector<std::string>& step : steps) {
    std::string output;
    // step[1] is the openssl subcommand, so a message begins "openssl req failed" or "openssl x509
    // failed". The first failure ends the work because later steps read earlier files.
    if (!RunCommand(step, kOpensslTimeout, &output)) {
      *error = "openssl " + step[1] + " failed: " + output;
      return false;
    }
  }
  return true;
}

std::string HttpTestServerScript() {
  return std::string(KESTREL_HTTP_TEST_SERVER_DIR) + "/http_test_server.py";
}

bool HttpTestServer::Start(const Options& options, std::string* error) {
  // The system interpreter starts fastest; any python3 on PATH will do.
  std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::vector<std::string> argv = {python, HttpTestServerScript()};
  // The certificate alone decides between HTTP and HTTPS, and Url later uses the same flag for its
  // scheme.
  secure_ = !options.cert_file.empty();
  if (secure_) {
    argv.insert(argv.end(), {"--cert", options.cert_file, "--key", options.key_file});
  }
  // The empty path leaves the script's stderr on the test's own, so its error messages appear in
  // the test output.
  if (!process_.Start(argv, "", error)) return false;
  std::string line;
  // When ReadLine fails, `line` is still empty and the message shows "". For "PORT 43121" the
  // five-character prefix matches and substr(5) leaves "43121".
  if (!process_.ReadLine(&line, kStartTimeout) || line.compare(0, 5, "PORT ") != 0) {
    *error = "the test server did not report its port (got \"" + line + "\")";
    process_.Stop();
    return false;
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
  return true;
}

std::string HttpTestServer::Url(std::string_view object) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(object);
}

bool TinyProxy::Start(const Options& options, std::string* error) {
  std::string config_path = dir_.File("tinyproxy.conf");
  // Another process can take the port between UnusedPort and tinyproxy's own bind, so each attempt
  // picks a new one and rewrites the config.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = UnusedPort();
    std::string config = "Port " + std::to_string(port_) +
                         "\n"
                         "Listen 127.0.0.1\n"
                         "Timeout 30\n"
                         "MaxClients 100\n"
                         "Allow 127.0.0.1\n"
                         "DisableViaHeader Yes\n"
                         "LogLevel Info\n"
                         "LogFile \"" +
                         dir_.File("tinyproxy.log") +
                         "\"\n"
                         "PidFile \"" +
                         dir_.File("tinyproxy.pid") + "\"\n";
    // One non-empty value is enough to turn authentication on.
    if (!options.user.empty() || !options.password.empty()) {
      config += "BasicAuth " + options.user + " " + options.password + "\n";
    }
    if (!WriteFile(config_path, config)) {
      *error = "could not write " + config_path;
      return false;
    }
    // "-d" keeps tinyproxy in the foreground, so the pid held by `process_` is the proxy itself
    // and Alive and Stop act on it. A failed spawn returns at once, since another port wouldn't
    // help.
    if (!process_.Start({"tinyproxy", "-d", "-c", config_path}, dir_.File("stderr.txt"), error)) {
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Checking Alive ends the wait as soon as tinyproxy exits, instead of using up the full 15
    // seconds.
    while (process_.Alive() && std::chrono::steady_clock::now() < deadline) {
      if (CanConnect(port_)) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    process_.Stop();  // the port was taken meanwhile, or tinyproxy failed: try again
  }
  *error = "tinyproxy did not start: " + ReadWholeFile(dir_.File("stderr.txt")) + Log();
  return false;
}

std::string TinyProxy::Address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string TinyProxy::Log() const {
  return ReadWholeFile(dir_.File("tinyproxy.log"));
}

}  // namespace kestrel::testing
