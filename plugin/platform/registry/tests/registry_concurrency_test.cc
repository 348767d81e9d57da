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

// Starts four threads that call RegistryReadValue in a loop and compare each answer with the
// expected text. Environment variables belong to the whole process, so they are set before the
// threads start and not touched until all have been joined. The threads only count mismatches in
// an atomic, and the main thread checks the count after the join. One test mixes a value from the
// file with a proxy value from the environment; the other runs a large export and then an unusable
// file as separate phases.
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

// Threads that each stream one export of several blocks at once, then
// threads that meet an unusable file at once (reported once, the
// environment's proxy still shown).
TEST(RegistryConcurrency, ParallelScansOfABigExportAndOfAnUnusableFile) {
  testing::TempDir dir;
  testing::EnvGuard env;
  for (const char* name : testing::kProxyVariables) env.Unset(name);
  env.Set("http_proxy", "http://envproxy:3128");
  const std::string big = dir.path() + "/all.reg";
  // Asks for 3 MiB with the wanted key at the end, so each thread has to scan the whole export.
  // The key is written under the machine's classes but queried through kClassesRoot, which brings
  // in the merged view as well.
  testing::WriteRegistryExport(
      big, testing::ExportForm::kVersion5Utf16, std::size_t{3} << 20, "",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.htm]\r\n@=\"htmlfile\"\r\n");
  const std::string broken = dir.Write("broken.reg", testing::AsUtf8("no header\r\n", false));

  struct Phase {
    std::string file;
    RegistryRoot root;
    std::u16string key;
    std::u16string name;
    std::u16string expected;
  };
  const Phase phases[] = {
      {big, RegistryRoot::kClassesRoot, u".htm", u"", u"htmlfile"},
      {broken, RegistryRoot::kCurrentUser, kInternetSettingsKey, u"ProxyServer", u"envproxy:3128"},
  };
  for (const Phase& phase : phases) {
    // Changing the variable here is sound only because the previous phase joined its threads at
    // the end of its round. The join also keeps the captured references to failures and phase
    // valid.
    env.Set("KESTREL_REGISTRY_FILE", phase.file);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&failures, &phase] {
        for (int i = 0; i < 5; ++i) {
          RegistryValue value;
          if (RegistryReadValue(phase.root, phase.key, phase.name, &value) != kRegistryOk ||
              value.text != phase.expected) {
            ++failures;
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << phase.file;
  }
}

}  // namespace
}  // namespace kestrel
