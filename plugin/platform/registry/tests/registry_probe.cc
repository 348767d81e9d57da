// A child process for the tests: opens HKEY_CLASSES_ROOT\.htm and the
// Internet settings key N times each (N from the command line, default 1)
// and prints each status and the proxy server it saw.
#include <cstdio>
#include <cstdlib>

#include "platform/registry/registry.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < rounds; ++i) {
    kestrel::RegistryValue value;
    std::printf("htm %d\n", static_cast<int>(kestrel::RegistryReadValue(
                                kestrel::RegistryRoot::kClassesRoot, u".htm", u"", &value)));
    const int32_t status = kestrel::RegistryReadValue(
        kestrel::RegistryRoot::kCurrentUser, kestrel::kInternetSettingsKey, u"ProxyServer", &value);
    std::printf("proxy %d %s\n", static_cast<int>(status),
                std::string(value.text.begin(), value.text.end()).c_str());
  }
  return 0;
}
