// Packed text lists: "%010d" count, then per item a "%010d" length and the
// item's units.
#include "support/text_list.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kestrel {
namespace {

constexpr int kFieldWidth = 10;

// A declared count larger than the buffer could hold is cut to this many
// items plus one per field width of remaining units, so that a corrupt count
// cannot exhaust memory; missing items within that limit come out empty.
constexpr long long kSpareItems = 1024;

void WriteField(char16_t* out, int value) {
  unsigned v = static_cast<unsigned>(value);
  for (int i = kFieldWidth - 1; i >= 0; --i) {
    out[i] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  }
}

bool IsBlank(char16_t u) {
  return u == 32 || (u >= 9 && u <= 13);
}

// The C runtime's decimal reader over at most `n` units: leading blanks, an
// optional sign, then digits up to the first non-digit; no digits give 0.
// Ten digits at most fit in the field, so the value cannot overflow.
long long ReadField(const char16_t* p, long long n) {
  long long i = 0;
  while (i < n && IsBlank(p[i])) ++i;
  bool negative = false;
  if (i < n && (p[i] == u'+' || p[i] == u'-')) {
    negative = p[i] == u'-';
    ++i;
  }
  long long value = 0;
  while (i < n && p[i] >= u'0' && p[i] <= u'9') {
    value = value * 10 + (p[i] - u'0');
    ++i;
  }
  return negative ? -value : value;
}

WideText Pack(std::size_t count, const WideText* const* items, const WideText* values) {
  auto item = [&](std::size_t i) -> const WideText& { return items ? *items[i] : values[i]; };
  long long total = kFieldWidth;
  for (std::size_t i = 0; i < count; ++i) total += kFieldWidth + item(i).Length();
  if (total > static_cast<long long>(sys_string_detail::kMaxUnits) ||
      count > static_cast<std::size_t>(0x7FFFFFFF)) {
    throw std::bad_alloc();
  }
  WideText packed;
  char16_t* out = packed.Allocate(static_cast<int>(total));
  WriteField(out, static_cast<int>(count));
  out += kFieldWidth;
  for (std::size_t i = 0; i < count; ++i) {
    const WideText& text = item(i);
    int length = text.Length();
    WriteField(out, length);
    out += kFieldWidth;
    if (length > 0) std::memcpy(out, text.Data(), static_cast<std::size_t>(length) * 2u);
    out += length;
  }
  return packed;
}

}  // namespace

WideText PackTextList(std::span<const WideText* const> texts) {
  return Pack(texts.size(), texts.data(), nullptr);
}

WideText PackTextList(std::span<const WideText> texts) {
  return Pack(texts.size(), nullptr, texts.data());
}

void UnpackTextList(const char16_t* units, int length, int start, WideTextList& list) {
  list.Clear();
  if (units == nullptr) return;
  // Positions are 64-bit and never move past the end, so declared lengths of
  // up to ten digits cannot overflow them.
  const long long total = std::max(length, 0);
  long long pos = std::clamp<long long>(start, 0, total);
  long long count = ReadField(units + pos, std::min<long long>(kFieldWidth, total - pos));
  if (count <= 0) return;
  count = std::min(count, kSpareItems + (total - pos) / kFieldWidth);
  long long declared = 0;
  for (long long i = 0; i < count; ++i) {
    pos = std::min(total, pos + kFieldWidth + declared);
    declared = std::max(0LL, ReadField(units + pos, std::min<long long>(kFieldWidth, total - pos)));
    long long item = std::min(total, pos + kFieldWidth);
    long long take = std::min(declared, total - item);
    list.Append(WideText(units + item, static_cast<int>(take)));
  }
}

void UnpackTextList(const SysChar* packed, int start, WideTextList& list) {
  UnpackTextList(packed, static_cast<int>(SysStringLen(packed)), start, list);
}

}  // namespace kestrel
