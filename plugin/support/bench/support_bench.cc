// Throughput of the packed lists and URL coders, and the cost of growing a
// text by appending. Bytes processed count the UTF-16 bytes of the input (of
// the packed list for pack and unpack).
#include <benchmark/benchmark.h>

#include <cstdint>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

#include "support/encoders.h"
#include "support/text_list.h"
#include "support/wide_text.h"

namespace kestrel {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// Allocator controls for the append benchmarks (glibc; no-ops elsewhere).
void ReturnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void KeepFreedMemory(bool keep) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, keep ? 0 : 65536);
  mallopt(M_TRIM_THRESHOLD, keep ? 0x7FFFFFFF : 128 * 1024);
#else
  (void)keep;
#endif
}

// A mix of ASCII form data, Latin-1 and BMP letters, as seen in form posts.
WideText SampleText(std::int64_t bytes) {
  static const char16_t kPattern[] = u"name=J\u00f6rg+M\u00fcller&city=K\u00f6ln 100% \u20ac ok-";
  constexpr int kPatternLength = static_cast<int>(sizeof kPattern / 2 - 1);
  int units = static_cast<int>(bytes / 2);
  WideText text;
  char16_t* out = text.Allocate(units);
  for (int i = 0; i < units; ++i) out[i] = kPattern[i % kPatternLength];
  return text;
}

// Items of 1 KiB to 64 KiB, about `bytes` in total.
std::vector<WideText> SampleItems(std::int64_t bytes) {
  std::vector<WideText> items;
  std::int64_t total = 0;
  for (int i = 0; total < bytes; ++i) {
    std::int64_t size = 1024 << (i % 7);
    items.push_back(SampleText(size));
    total += size + 20;
  }
  return items;
}

void BM_PackTextList(benchmark::State& state) {
  std::vector<WideText> items = SampleItems(state.range(0) * kMiB);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    WideText packed = PackTextList(std::span<const WideText>(items));
    bytes = std::int64_t{packed.Length()} * 2;
    benchmark::DoNotOptimize(packed.Data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_PackTextList)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_UnpackTextList(benchmark::State& state) {
  std::vector<WideText> items = SampleItems(state.range(0) * kMiB);
  WideText packed = PackTextList(std::span<const WideText>(items));
  WideTextList list;
  for (auto _ : state) {
    UnpackTextList(packed, 0, list);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{packed.Length()} * 2);
}
BENCHMARK(BM_UnpackTextList)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_UrlEncode(benchmark::State& state) {
  WideText text = SampleText(state.range(0) * kMiB);
  for (auto _ : state) {
    WideText encoded = UrlEncode(text);
    benchmark::DoNotOptimize(encoded.Data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{text.Length()} * 2);
}
BENCHMARK(BM_UrlEncode)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_UrlDecode(benchmark::State& state) {
  WideText encoded = UrlEncode(SampleText(state.range(0) * kMiB));
  for (auto _ : state) {
    WideText decoded = UrlDecode(encoded);
    benchmark::DoNotOptimize(decoded.Data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{encoded.Length()} * 2);
}
BENCHMARK(BM_UrlDecode)->Arg(16)->Unit(benchmark::kMillisecond);

// Appends 8 KiB pieces until the text holds range(0) MiB; compare the time
// per MiB (bytes_per_second) of the sizes: growth must stay linear.
void AppendPieces(benchmark::State& state, bool cold) {
  const WideText piece = SampleText(8 * 1024);
  const std::int64_t pieces = state.range(0) * kMiB / (8 * 1024);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      ReturnFreeMemory();
      state.ResumeTiming();
    }
    WideText text;
    for (std::int64_t i = 0; i < pieces; ++i) text.Append(piece);
    benchmark::DoNotOptimize(text.Data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}

// As the allocator comes: a 16 MiB text reuses the memory of the previous
// iteration, a 256 MiB one is mapped afresh each time, so the kernel's
// first-touch cost of its pages shows in the larger size only.
void BM_AppendPieces(benchmark::State& state) {
  AppendPieces(state, false);
}
BENCHMARK(BM_AppendPieces)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// Every size in fresh memory: free memory goes back to the system before
// each iteration, so both sizes pay the first-touch cost per page.
void BM_AppendPiecesColdMemory(benchmark::State& state) {
  AppendPieces(state, true);
}
BENCHMARK(BM_AppendPiecesColdMemory)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// Every size in reused memory: the allocator keeps freed memory (no separate
// mappings, no trimming), so neither size pays for fresh pages after the
// first iteration.
void BM_AppendPiecesWarmMemory(benchmark::State& state) {
  KeepFreedMemory(true);
  AppendPieces(state, false);
  KeepFreedMemory(false);
}
BENCHMARK(BM_AppendPiecesWarmMemory)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
