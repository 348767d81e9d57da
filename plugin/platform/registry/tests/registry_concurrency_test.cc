// Queries from several threads at once share no state: each reads the file
// for itself and sees a whole value.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "registry_test_env.h"

namespace kestrel {
namespace {

TEST(RegistryConcurrency, ParallelReadersSeeConsistentValues) {
  testing::TempDir dir;
  testing::EnvGuard env;
  for (const char* name : testing::kProxyVariables) env.Unset(name);
  env.Set("http_proxy", "http://user:pw@envproxy:3128");
  env.Set("KESTREL_REGISTRY_FILE",
          dir.Write("registry.reg",
                    testing::AsUtf8("REGEDIT4\r\n[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"htmlfile\"\r\n",
                                    false)));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 50; ++i) {
        RegistryValue value;
        if (RegistryReadValue(RegistryRoot::kClassesRoot, u".htm", u"", &value) != kRegistryOk ||
            value.text != u"htmlfile") {
          ++failures;
        }
        if (RegistryReadValue(RegistryRoot::kCurrentUser,
                              u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                              u"ProxyServer", &value) != kRegistryOk ||
            value.text != u"envproxy:3128") {
          ++failures;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kestrel
