// Packed text lists: several texts inside one. The item count as ten decimal
// digits, then per item its length in UTF-16 units as ten decimal digits and
// its units unchanged (NULs included); no separators, no terminator.
#ifndef KESTREL_SUPPORT_TEXT_LIST_H_
#define KESTREL_SUPPORT_TEXT_LIST_H_

#include <concepts>
#include <span>
#include <type_traits>

#include "kestrel/sys_string.h"
#include "support/wide_text.h"
#include "support/wide_text_list.h"

namespace kestrel {

// Packs the texts, in order.
WideText PackTextList(std::span<const WideText* const> texts);
WideText PackTextList(std::span<const WideText> texts);

// PackTextList(a, b, c): any number (one or more) of texts.
template <typename... Rest>
requires(std::same_as<std::remove_cvref_t<Rest>, WideText>&&...) WideText
    PackTextList(const WideText& first, const Rest&... rest) {
  const WideText* items[] = {&first, &rest...};
  return PackTextList(std::span<const WideText* const>(items));
}

// Clears `list` and fills it with the items of the packed list that starts
// `start` units into `units` (which holds `length` units). Never reads
// outside the given units: a negative declared length reads as 0, items are
// cut to what remains, missing items come out empty. A negative start counts
// as 0; a start past the end gives an empty list.
void UnpackTextList(const char16_t* units, int length, int start, WideTextList& list);
// The same for a system string (its length prefix gives the length; null is
// empty).
void UnpackTextList(const SysChar* packed, int start, WideTextList& list);
inline void UnpackTextList(const WideText& packed, int start, WideTextList& list) {
  UnpackTextList(packed.Data(), packed.Length(), start, list);
}

}  // namespace kestrel

#endif  // KESTREL_SUPPORT_TEXT_LIST_H_
