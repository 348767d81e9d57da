// squid as a test proxy: no cache, logs in a temporary folder, two loopback
// ports (one open, one asking for Basic credentials checked by
// basic_ncsa_auth against a generated password file).
#include <pwd.h>
#include <unistd.h>

#include <thread>

#include "platform/http/tests/servers/test_servers.h"

namespace kestrel::testing {
namespace {

using std::chrono::milliseconds;

// Runs squid in the foreground with a generated config and waits until both of its ports accept
// connections. Start first checks the installed programs, then writes the password file, settles
// file ownership when run as root, and only then tries to launch. Config builds the text from the
// folder, the two ports and the account chosen there. The logs, password file and config share one
// TempDir, which Log and the failure message read from.
constexpr milliseconds kStartTimeout{20000};
constexpr milliseconds kCommandTimeout{10000};
constexpr const char* kSquid = "/usr/sbin/squid";
constexpr const char* kNcsaAuth = "/usr/lib/squid/basic_ncsa_auth";

// The names "open" and "auth" given to the two http_port lines are what the myportname rules
// match, so they must stay in step. Squid applies the first http_access line that matches:
// loopback clients pass on the open port, those on the other port also need the account, and the
// rest fall to "deny all".
std::string Config(const TempDir& dir, std::uint16_t port, std::uint16_t auth_port,
                   const char* effective_user) {
  std::string config = "http_port 127.0.0.1:" + std::to_string(port) +
                       " name=open\n"
                       "http_port 127.0.0.1:" +
                       std::to_string(auth_port) +
                       " name=auth\n"
                       "pid_filename " +
                       dir.File("squid.pid") +
                       "\n"
                       "cache_log " +
                       dir.File("cache.log") +
                       "\n"
                       "access_log stdio:" +
                       dir.File("access.log") +
                       "\n"
                       "coredump_dir " +
                       dir.path() +
                       "\n"
                       "cache_store_log none\n"
                       "cache deny all\n"
                       "cache_mem 0 MB\n"
                       "logfile_rotate 0\n"
                       "pinger_enable off\n"
                       "shutdown_lifetime 0 seconds\n"
                       "via on\n"
                       "strip_query_terms off\n"
                       "forwarded_for delete\n"
                       "auth_param basic program " +
                       std::string(kNcsaAuth) + " " + dir.File("passwd") +
                       "\n"
                       "auth_param basic children 2 startup=1 idle=1\n"
                       "auth_param basic realm kestrel-test\n"
                       "acl loopback src 127.0.0.1/32\n"
                       "acl open_port myportname open\n"
                       "acl auth_port myportname auth\n"
                       "acl account proxy_auth REQUIRED\n"
                       "http_access allow open_port loopback\n"
                       "http_access allow auth_port loopback account\n"
                       "http_access deny all\n";
  // Added only when Start found it is running as root; otherwise squid keeps the user it was
  // started with.
  if (effective_user != nullptr) {
    config += "cache_effective_user " + std::string(effective_user) + "\n";
  }
  return config;
}

}  // namespace

bool Squid::Start(const Options& options, std::string* error, bool* missing) {
  // Cleared first, so after a failure the caller can tell "not installed" from the other reasons,
  // for instance to skip a test instead of failing it.
  if (missing != nullptr) *missing = false;
  // Both programs are needed even for tests that use only the open port, because the config always
  // names the password helper.
  if (::access(kSquid, X_OK) != 0 || ::access(kNcsaAuth, X_OK) != 0) {
    if (missing != nullptr) *missing = true;
    *error = std::string("squid is not installed (") + kSquid + ", " + kNcsaAuth +
             "); scripts/setup.sh installs it";
    return false;
  }
  if (dir_.path().empty()) {
    *error = "no temporary folder for squid";
    return false;
  }
  // Receives the "-apr1" hash, a salted form that basic_ncsa_auth can check. openssl ends it with
  // a newline, which is stripped before the "user:hash" line is built. On failure the same string
  // holds openssl's error text, since RunCommand collects stderr too.
  std::string hash;
  if (!RunCommand({"openssl", "passwd", "-apr1", options.password}, kCommandTimeout, &hash)) {
    *error = "openssl passwd failed: " + hash;
    return false;
  }
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  if (!WriteFile(dir_.File("passwd"), options.user + ":" + hash + "\n")) {
    *error = "could not write the password file";
    return false;
  }
  // Run as root, squid gives its privileges up to the "proxy" account, which
  // must then be able to write its logs and read the password file.
  const char* effective_user = nullptr;
  if (::geteuid() == 0) {
    const passwd* account = ::getpwnam("proxy");
    if (account == nullptr) {
      *error = "squid runs as root here but there is no \"proxy\" account to run as";
      return false;
    }
    effective_user = "proxy";
    // The folder is handed over as well as the file, because mkdtemp creates it with access for
    // its owner only. Without that, the proxy account could neither reach the password file nor
    // create logs beside it. This must happen before squid starts.
    for (const std::string& path : {dir_.path(), dir_.File("passwd")}) {
      if (::chown(path.c_str(), account->pw_uid, account->pw_gid) != 0) {
        *error = "could not hand " + path + " to the proxy account";
        return false;
      }
    }
  }
  // A service name of its own keeps this squid apart from any other one.
  const std::string service = "kestrel" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = UnusedPort();
    auth_port_ = UnusedPort();
    // UnusedPort releases its port before returning, so two calls may give the same number. Squid
    // needs two different ones; a clash uses up one of the five attempts.
    if (port_ == auth_port_) continue;
    const std::string config_path = dir_.File("squid.conf");
    if (!WriteFile(config_path, Config(dir_, port_, auth_port_, effective_user))) {
      *error = "could not write " + config_path;
      return false;
    }
    // "-N" stops squid from going into the background, so `process_` holds the pid of squid itself
    // and can watch and kill it. stderr.txt is truncated at each start, so it describes the latest
    // attempt only.
    if (!process_.Start({kSquid, "-N", "-n", service, "-f", config_path}, dir_.File("stderr.txt"),
                        error)) {
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (process_.Alive() && std::chrono::steady_clock::now() < deadline) {
      // Both ports must answer, so a test may use either one as soon as Start returns true. With
      // 20 seconds for each of five attempts, this waiting can last up to 100 seconds.
      if (CanConnect(port_) && CanConnect(auth_port_)) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    // Kill also reaps squid, so the old process is gone before the next attempt reuses the same
    // folder and service name.
    process_.Kill();  // a port was taken meanwhile, or squid failed: try again
  }
  *error = "squid did not start: " + ReadWholeFile(dir_.File("stderr.txt")) +
           ReadWholeFile(dir_.File("cache.log"));
  return false;
}

std::string Squid::Log() const {
  return ReadWholeFile(dir_.File("access.log"));
}

}  // namespace kestrel::testing
