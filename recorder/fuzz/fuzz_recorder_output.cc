// Recorder output of any shape: split into lines at any point, parsed into a
// window that keeps its rows. Every text handed to the window must be valid
// UTF-8, no byte outside the input may be touched, and the indexed track
// list must hold what visiting every row from the top would give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/display_text.h"
#include "core/line_splitter.h"
#include "core/parse_line.h"
#include "tests/fake_view.h"

namespace {

void CheckUtf8(const std::string& s) {
  if (tapewell::ToDisplayText(s) != s) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = static_cast<std::size_t>(data[0]) % size;  // a chunk boundary
  tapewell::LineSplitter splitter;
  tapewell::FakeView view;
  std::vector<tapewell::TrackRow> expected;
  auto parse = [&](const std::string& line) {
    view.Parse(line);
    tapewell::ReferenceApply(expected, line);
  };
  for (std::string_view chunk : {all.substr(1, cut), all.substr(1 + cut)}) {
    for (const std::string& line : splitter.Feed(chunk)) parse(line);
  }
  parse(splitter.TakeRest());
  if (!(view.rows == expected)) std::abort();
  for (const auto& field : view.fields) CheckUtf8(field.second);
  if (view.size_text) CheckUtf8(*view.size_text);
  for (const tapewell::TrackRow& row : view.rows) {
    CheckUtf8(row.status);
    CheckUtf8(row.name);
    CheckUtf8(row.size);
  }
  return 0;
}
