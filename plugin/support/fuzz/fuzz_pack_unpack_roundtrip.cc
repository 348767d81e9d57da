// Splits the input into texts, packs them and unpacks the result: the texts
// must come back unchanged and in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/text_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel;
  std::vector<WideText> texts;
  // Each text: one length byte, then that many units (two bytes each).
  std::size_t i = 0;
  while (i < size) {
    std::size_t want = data[i++];
    std::size_t have = (size - i) / 2;
    std::size_t n = want < have ? want : have;
    std::vector<char16_t> units(n);
    if (n > 0) std::memcpy(units.data(), data + i, n * 2);
    i += n * 2;
    texts.emplace_back(units.data(), static_cast<int>(n));
    if (n < want) break;
  }
  if (texts.empty()) texts.emplace_back();
  WideText packed = PackTextList(std::span<const WideText>(texts));
  WideTextList list;
  UnpackTextList(packed.Data(), 0, list);
  if (list.Count() != static_cast<int>(texts.size())) std::abort();
  for (const WideText& t : texts) {
    if (!(list.TakeFront() == t)) std::abort();
  }
  return 0;
}
