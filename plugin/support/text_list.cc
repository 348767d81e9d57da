// Packed text lists.
#include "support/text_list.h"

namespace kestrel {

WideText PackTextList(std::span<const WideText* const> texts) {
  (void)texts;
  return WideText();
}

WideText PackTextList(std::span<const WideText> texts) {
  (void)texts;
  return WideText();
}

void UnpackTextList(const char16_t* units, int length, int start, WideTextList& list) {
  (void)units;
  (void)length;
  (void)start;
  list.Clear();
}

void UnpackTextList(const SysChar* packed, int start, WideTextList& list) {
  UnpackTextList(packed, static_cast<int>(SysStringLen(packed)), start, list);
}

}  // namespace kestrel
