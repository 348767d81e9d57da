// Unpacks arbitrary units as a packed text list. The units live in a system
// string of exactly their length, so any read past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kestrel/sys_string.h"
#include "support/text_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel;
  if (size < 2) return 0;
  // First two bytes: the start offset (may lie past the end or be large).
  int start = static_cast<int>(data[0] | (data[1] << 8)) - 64;
  data += 2;
  size -= 2;
  auto units = static_cast<std::uint32_t>(size / 2);
  SysString packed = SysAllocStringLen(nullptr, units);
  if (packed == nullptr) return 0;
  std::memcpy(packed, data, static_cast<std::size_t>(units) * 2u);
  WideTextList list;
  UnpackTextList(packed, start, list);
  long long seen = 0;
  while (list.Count() > 0) {
    WideText item = list.TakeFront();
    seen += item.Length();
    if (item.Data()[item.Length()] != 0) std::abort();
  }
  // Items are copies of units of the input: never more than it holds.
  if (seen > static_cast<long long>(units)) std::abort();
  SysFreeString(packed);
  return 0;
}
