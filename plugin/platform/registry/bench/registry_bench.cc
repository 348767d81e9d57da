// Time and memory of one registry query over a full export of about 200 MB,
// against reading the same file in 1 MiB blocks and doing nothing with it
// (the floor any reader of the whole file pays), and against reading it into
// memory and parsing every key. The export is generated
// into $TMPDIR first (REGISTRY_BENCH_MIB changes its size).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "registry_test_env.h"

namespace kestrel {
namespace {

const std::string kHead = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.htm]\r\n@=\"htmlfile\"\r\n\r\n";
const std::string kTail =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
    "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"proxy:8080\"\r\n\r\n";

std::size_t ExportBytes() {
  const char* mib = std::getenv("REGISTRY_BENCH_MIB");
  return static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 200) << 20;
}

// The generated exports, one per form, removed at exit.
class Exports {
 public:
  Exports() {
    for (testing::ExportForm form :
         {testing::ExportForm::kVersion5Utf16, testing::ExportForm::kRegedit4}) {
      const std::string path =
          dir_.path() +
          (form == testing::ExportForm::kRegedit4 ? "/all-regedit4.reg" : "/all-utf16.reg");
      testing::WriteRegistryExport(path, form, ExportBytes(), kHead, kTail);
      paths_.push_back(path);
    }
  }
  const std::string& path(int form) const { return paths_[static_cast<std::size_t>(form)]; }

 private:
  testing::TempDir dir_;
  std::vector<std::string> paths_;
};

const Exports& TheExports() {
  static const Exports exports;
  return exports;
}

std::int64_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<std::int64_t>(in.tellg());
}

// Peak resident memory since the last reset, in KiB (Linux).
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
long PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void Report(benchmark::State& state, const std::string& path, long baseKiB) {
  state.SetBytesProcessed(state.iterations() * FileSize(path));
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakMemoryKiB()) / 1024.0;
  state.counters["rss_before_MiB"] = static_cast<double>(baseKiB) / 1024.0;
}

// The floor: every byte of the file read once, nothing parsed.
void BM_ReadFileOnly(benchmark::State& state) {
  const std::string& path = TheExports().path(static_cast<int>(state.range(0)));
  std::vector<char> block(1u << 20);
  ResetPeakMemory();
  const long base = PeakMemoryKiB();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t total = 0;
    for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) total += got;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  Report(state, path, base);
}

// The way the layer worked before streaming: the whole file in memory, every
// key parsed and kept.
void BM_ParseWholeFileInMemory(benchmark::State& state) {
  const std::string& path = TheExports().path(static_cast<int>(state.range(0)));
  ResetPeakMemory();
  const long base = PeakMemoryKiB();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    RegFile file;
    if (ParseRegFile(bytes, &file) != kRegistryOk) {
      state.SkipWithError("the export does not parse");
      break;
    }
    benchmark::DoNotOptimize(file.keys.size());
  }
  Report(state, path, base);
}

// Reads one value of the export over and over; it must be `expected`.
void QueryValue(benchmark::State& state, RegistryRoot root, std::u16string_view key,
                std::u16string_view name, std::u16string_view expected) {
  const std::string& path = TheExports().path(static_cast<int>(state.range(0)));
  ::setenv("KESTREL_REGISTRY_FILE", path.c_str(), 1);
  ResetPeakMemory();
  const long base = PeakMemoryKiB();
  for (auto _ : state) {
    RegistryValue value;
    if (RegistryReadValue(root, key, name, &value) != kRegistryOk || value.text != expected) {
      state.SkipWithError("the asked value is not in the export");
      break;
    }
  }
  Report(state, path, base);
}

// HKEY_CLASSES_ROOT\.htm, at the start: the merged view asks for three keys
// in one pass.
void BM_OpenClassesRootKey(benchmark::State& state) {
  QueryValue(state, RegistryRoot::kClassesRoot, u".htm", u"", u"htmlfile");
}

// The Internet settings key, at the end of the export.
void BM_OpenInternetSettings(benchmark::State& state) {
  QueryValue(state, RegistryRoot::kCurrentUser, kInternetSettingsKey, u"ProxyServer",
             u"proxy:8080");
}

// Argument 0: version 5 in UTF-16LE; 1: REGEDIT4.
BENCHMARK(BM_ReadFileOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseWholeFileInMemory)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_OpenClassesRootKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenInternetSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
