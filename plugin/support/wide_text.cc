// WideText storage, conversion, search and editing.
#include "support/wide_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/memory/memory.h"

namespace kestrel {
namespace {

using sys_string_detail::Header;
using sys_string_detail::kMaxUnits;

// The limit as an int, so that it compares directly with the int lengths used below.
constexpr int kMaxLength = static_cast<int>(kMaxUnits);

// The prefix counts bytes, not units: 3 units are stored as 6. The terminator goes to s[units], so
// the block must have room for units + 1. The text's length is kept nowhere else, so a size change
// has to end here.
void SetLengthPrefix(SysString s, int units) {
  std::uint32_t bytes = static_cast<std::uint32_t>(units) * 2u;
  std::memcpy(Header(s), &bytes, sizeof bytes);
  s[units] = 0;
}

// A system string block with room for `capacity` units, holding `units`.
SysString AllocBlock(int capacity, int units) {
  // The allocator sets the prefix to the full capacity; SetLengthPrefix then lowers it to the
  // content, so spare room does not show in SysStringLen.
  SysString s = SysAllocStringLen(nullptr, static_cast<std::uint32_t>(capacity));
  if (s == nullptr) throw std::bad_alloc();
  SetLengthPrefix(s, units);
  return s;
}

SysString AllocCopy(const char16_t* units, int count) {
  SysString s = AllocBlock(count, count);
  if (count > 0) std::memcpy(s, units, static_cast<std::size_t>(count) * 2u);
  return s;
}

// Takes a 64-bit value so that callers can add two int lengths without overflow before the limit
// is tested. Negative values pass through unchanged.
int CheckedLength(long long n) {
  if (n > kMaxLength) throw std::bad_alloc();
  return static_cast<int>(n);
}

// Units before the first NUL of a C string (null counts as empty).
int CStringLength(const char16_t* s) {
  if (s == nullptr) return 0;
  return CheckedLength(static_cast<long long>(std::char_traits<char16_t>::length(s)));
}

// Units before the first NUL among the first `limit` units.
int LengthBeforeNul(const char16_t* s, int limit) {
  const char16_t* nul = std::char_traits<char16_t>::find(s, static_cast<std::size_t>(limit), 0);
  return nul == nullptr ? limit : static_cast<int>(nul - s);
}

// Blank and the units 9 to 13 (tab to carriage return). Other Unicode spaces such as U+00A0 do not
// count.
bool IsWhiteSpace(char16_t u) {
  return u == 32 || (u >= 9 && u <= 13);
}

// Maps A to Z only, so 65 becomes 97 while U+00C9 stays as it is.
char16_t FoldAscii(char16_t u) {
  return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
}

}  // namespace

// --- Construction and lifetime ---

WideText::WideText() : buffer_(AllocBlock(0, 0)) {}

// A negative length means up to the first NUL; an explicit one may take in NULs. The source bytes
// are stored as the ready ANSI copy, so Ansi() returns them as given instead of converting back
// from the wide units.
WideText::WideText(const char* ansi, int length) {
  if (ansi == nullptr) {
    ansi = "";
    length = 0;
  }
  std::size_t n = length < 0 ? std::strlen(ansi) : static_cast<std::size_t>(length);
  int count = CheckedLength(static_cast<long long>(n));
  buffer_ = AllocBlock(count, count);
  capacity_ = count;
  codepage::AnsiToWide(ansi, n, buffer_);
  ansi_ = std::make_unique_for_overwrite<char[]>(n + 1);
  std::memcpy(ansi_.get(), ansi, n);
  ansi_[n] = 0;
  ansiLength_ = count;
}

// Null gives an empty text whatever the length says. A negative length reads up to the first NUL.
WideText::WideText(const char16_t* units, int length) {
  int count = 0;
  if (units != nullptr) count = length < 0 ? CStringLength(units) : length;
  buffer_ = AllocCopy(units, count);
  capacity_ = count;
}

WideText::WideText(char16_t unit, int count) {
  count = std::max(count, 0);
  buffer_ = AllocBlock(count, count);
  capacity_ = count;
  // The terminator behind the last unit was already written by AllocBlock and is not touched.
  std::fill_n(buffer_, count, unit);
}

// Copies the content but neither the spare room nor the ANSI copy, which Ansi() rebuilds on
// demand.
WideText::WideText(const WideText& other) {
  int count = other.Length();
  buffer_ = AllocCopy(other.buffer_, count);
  capacity_ = count;
}

// The source receives a new empty block, because the other methods read buffer_ without a null
// check.
WideText::WideText(WideText&& other) noexcept
    : buffer_(std::exchange(other.buffer_, AllocBlock(0, 0))),
      ansi_(std::move(other.ansi_)),
      ansiLength_(std::exchange(other.ansiLength_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

WideText& WideText::operator=(const WideText& other) {
  return Assign(other);
}

// Swapping hands the old content to the other object, which frees it when it is destroyed.
WideText& WideText::operator=(WideText&& other) noexcept {
  if (this != &other) {
    std::swap(buffer_, other.buffer_);
    std::swap(ansi_, other.ansi_);
    std::swap(ansiLength_, other.ansiLength_);
    std::swap(capacity_, other.capacity_);
  }
  return *this;
}

WideText::~WideText() {
  SysFreeString(buffer_);
}

// Has to follow a change of content, or Ansi() would go on returning the old bytes. It is const
// because the cache is not part of the text's value.
void WideText::DropAnsi() const {
  ansi_.reset();
  ansiLength_ = 0;
}

// Sets the length and reallocates only when needed. With spare, growth adds about half: capacity
// 100 and 101 units give 166. Without it, the block is cut when the text uses under a quarter of
// more than 1024 units: at capacity 4096, 1000 units shrink it and 1024 do not. New units are left
// unset.
void WideText::Resize(int units, bool spare) {
  // Appending never gives memory back: the room may have been reserved.
  if (units > capacity_ || (!spare && units < capacity_ / 4 && capacity_ > 1024)) {
    long long wanted = units;
    if (spare && units > capacity_) {
      wanted = std::max<long long>(units, capacity_ + capacity_ / 2 + 16);
      wanted = std::min<long long>(wanted, kMaxLength);
    }
    Reallocate(static_cast<int>(wanted));
  }
  SetLengthPrefix(buffer_, units);
}

// Changes the room and keeps the content that fits. After a shrink the prefix may still hold the
// old length, so Resize writes it straight afterwards.
void WideText::Reallocate(int capacity) {
#if defined(_WIN32)
  // The system allocator's strings do not grow in place: copy.
  const int kept = std::min(Length(), capacity);
  SysString moved = AllocBlock(capacity, kept);
  if (kept > 0) std::memcpy(moved, buffer_, static_cast<std::size_t>(kept) * 2u);
  SysFreeString(buffer_);
  buffer_ = moved;
#else
  const std::size_t bytes = sys_string_detail::BlockSize(static_cast<std::uint32_t>(capacity));
  void* block = std::realloc(Header(buffer_), bytes);
  // A failed realloc leaves the old block valid, and buffer_ still points to it when the exception
  // is thrown.
  if (block == nullptr) throw std::bad_alloc();
  buffer_ = sys_string_detail::FromBlock(block);
  // A text this large is usually being filled by a download.
  if (capacity > capacity_) memory::PreferLargePages(block, bytes);
#endif
  capacity_ = capacity;
}

// --- Access and storage ---

const char* WideText::Ansi() const {
  // Built on first use and kept until DropAnsi. Conversion stops at the first NUL, so units behind
  // it do not appear. The returned pointer is valid until the content changes.
  if (!ansi_) {
    int n = LengthBeforeNul(buffer_, Length());
    auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(n) + 1);
    codepage::WideToAnsi(buffer_, static_cast<std::size_t>(n), bytes.get());
    bytes[n] = 0;
    ansi_ = std::move(bytes);
    ansiLength_ = n;
  }
  return ansi_.get();
}

int WideText::AnsiLength() const {
  // Called for its side effect: ansiLength_ is set once the copy exists.
  Ansi();
  return ansiLength_;
}

char16_t WideText::GetAt(int index) const {
  return (index < 0 || index >= Length()) ? char16_t{0} : buffer_[index];
}

void WideText::SetAt(int index, char16_t unit) {
  if (index < 0) return;
  int length = Length();
  if (index >= length) {
    Resize(CheckedLength(static_cast<long long>(index) + 1), true);
    // Resize does not clear new units. Setting index 4 of "ab" grows the length to 5, so units 2
    // and 3 are zeroed here.
    std::fill(buffer_ + length, buffer_ + index, char16_t{0});
    buffer_[index] = unit;
    DropAnsi();
    return;
  }
  // Writing the same unit keeps the ANSI copy, and pointers to it, valid.
  if (buffer_[index] == unit) return;
  DropAnsi();
  buffer_[index] = unit;
}

// The ANSI copy is dropped before the caller writes, so fill the buffer before calling Ansi(); a
// copy built earlier would not see those writes.
char16_t* WideText::Allocate(int n) {
  DropAnsi();
  Resize(std::max(n, 0), false);
  return buffer_;
}

void WideText::SetLength(int n) {
  n = std::max(n, 0);
  if (n == Length()) return;
  Resize(n, false);
  DropAnsi();
}

void WideText::Reserve(int units) {
  // Only the room grows. Length and content stay as they were, so the ANSI copy is kept.
  if (CheckedLength(units) > capacity_) Reallocate(units);
}

char16_t* WideText::GetBuffer(int n) {
  SetLength(n);
  // Needed even though SetLength may have done it: SetLength returns early when the length is
  // unchanged, yet the caller is about to write.
  DropAnsi();
  return buffer_;
}

// Takes ownership of the string, which must come from the system string allocator because it is
// freed or resized as such later.
void WideText::Attach(SysString foreign) {
  if (foreign == buffer_) return;
  // Allocated before the old buffer is freed, so an exception leaves the text intact.
  SysString adopted = foreign != nullptr ? foreign : AllocBlock(0, 0);
  SysFreeString(buffer_);
  buffer_ = adopted;
  // Any spare room in the adopted block is unknown, so only its length counts as capacity.
  capacity_ = Length();
  DropAnsi();
}

// The caller owns the result and must free it with SysFreeString. The replacement is allocated
// first, so a failure leaves this text unchanged.
SysString WideText::Detach() {
  SysString fresh = AllocBlock(0, 0);
  SysString out = std::exchange(buffer_, fresh);
  capacity_ = 0;
  DropAnsi();
  return out;
}

SysString WideText::AllocSysString() const {
  SysString copy = SysAllocStringLen(buffer_, SysStringLen(buffer_));
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

// --- Assignment and appending ---

WideText& WideText::Assign(const WideText& other) {
  if (other.buffer_ == buffer_) return *this;
  int count = other.Length();
  // Reuses the present block where it is large enough.
  Resize(count, false);
  if (count > 0) std::memcpy(buffer_, other.buffer_, static_cast<std::size_t>(count) * 2u);
  DropAnsi();
  return *this;
}

WideText& WideText::Assign(const char* ansi) {
  // The text's own ANSI copy is no new content. Returning here also keeps units that the copy
  // cannot represent.
  if (ansi != nullptr && ansi == ansi_.get()) return *this;
  *this = WideText(ansi);
  return *this;
}

WideText& WideText::Assign(const char16_t* units) {
  return Assign(units, -1);
}

// The new text is complete before the old buffer goes, so units may point into this text.
WideText& WideText::Assign(const char16_t* units, int count) {
  *this = WideText(units, count);
  return *this;
}

WideText& WideText::Append(const WideText& other) {
  if (&other == this) {
    int length = Length();
    if (length == 0) return *this;
    // Doubles the length first: "ab" becomes 4 units long and units 0 to 1 are then copied to 2 to
    // 3. Source and target do not overlap.
    Resize(CheckedLength(2LL * length), true);
    std::memcpy(buffer_ + length, buffer_, static_cast<std::size_t>(length) * 2u);
    DropAnsi();
    return *this;
  }
  return Append(other.buffer_, other.Length());
}

WideText& WideText::Append(const char* ansi) {
  if (ansi == nullptr || *ansi == 0) return *this;
  return AppendAnsi(ansi, CheckedLength(static_cast<long long>(std::strlen(ansi))));
}

WideText& WideText::AppendAnsi(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return *this;
  int length = Length();
  // Convert before the ANSI copy is dropped: `bytes` may lie in that copy.
  Resize(CheckedLength(static_cast<long long>(length) + count), true);
  codepage::AnsiToWide(bytes, static_cast<std::size_t>(count), buffer_ + length);
  DropAnsi();
  return *this;
}

WideText& WideText::Append(const char16_t* units) {
  if (units == nullptr || *units == 0) return *this;
  return Append(units, CStringLength(units));
}

WideText& WideText::Append(const char16_t* units, int count) {
  if (units == nullptr || count <= 0) return *this;
  int length = Length();
  // The source may lie inside this very buffer, which growing can move.
  auto address = reinterpret_cast<std::uintptr_t>(units);
  auto begin = reinterpret_cast<std::uintptr_t>(buffer_);
  bool inside = address >= begin && address <= begin + static_cast<std::uintptr_t>(capacity_) * 2u;
  // The position is kept as a unit offset, since the address may be stale after Resize. If the
  // source lies elsewhere, the value is unused.
  std::uintptr_t offset = (address - begin) / 2u;
  Resize(CheckedLength(static_cast<long long>(length) + count), true);
  if (inside) units = buffer_ + offset;
  // The source may run into the area being written, so memmove is required.
  std::memmove(buffer_ + length, units, static_cast<std::size_t>(count) * 2u);
  DropAnsi();
  return *this;
}

WideText& WideText::Append(char16_t unit) {
  // Index Length() takes the growing branch of SetAt, so a NUL unit is appended like any other.
  SetAt(Length(), unit);
  return *this;
}

WideText& WideText::AppendChar(char c) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  return Append(codepage::AnsiByteToUnit(static_cast<unsigned char>(c)));
}

// --- Search, substrings, comparison and case ---

int WideText::Find(char16_t unit) const {
  int n = LengthBeforeNul(buffer_, Length());
  // Looking for NUL gives the position of the first one, or the length if the text holds none.
  if (unit == 0) return n;
  const char16_t* hit =
      std::char_traits<char16_t>::find(buffer_, static_cast<std::size_t>(n), unit);
  return hit == nullptr ? -1 : static_cast<int>(hit - buffer_);
}

int WideText::Find(const char16_t* other, int start) const {
  int length = Length();
  if (start > length) return -1;
  start = std::max(start, 0);
  // The searched part ends at the first NUL at or after start. An empty or null search text is
  // found at start itself, even when start equals the length.
  std::u16string_view hay(
      buffer_ + start, static_cast<std::size_t>(LengthBeforeNul(buffer_ + start, length - start)));
  std::u16string_view needle(other != nullptr ? other : u"",
                             static_cast<std::size_t>(CStringLength(other)));
  std::size_t hit = hay.find(needle);
  return hit == std::u16string_view::npos ? -1 : start + static_cast<int>(hit);
}

int WideText::FindLast(char16_t unit) const {
  // Unlike Find, this covers the full length, including units behind embedded NULs.
  std::size_t hit = View().rfind(unit);
  return hit == std::u16string_view::npos ? -1 : static_cast<int>(hit);
}

WideText WideText::Left(int n) const {
  n = std::max(n, 0);
  if (n >= Length()) return *this;
  return WideText(buffer_, n);
}

WideText WideText::Right(int n) const {
  n = std::max(n, 0);
  int length = Length();
  if (n >= length) return *this;
  return WideText(buffer_ + (length - n), n);
}

WideText WideText::Mid(int start, int count) const {
  start = std::max(start, 0);
  count = std::max(count, 0);
  int length = Length();
  if (start > length) return WideText();
  // Cuts the count to what is left: on "abcdef", start 4 and count 10 give "ef". A start equal to
  // the length gives an empty text.
  count = std::min(count, length - start);
  if (start == 0 && count == length) return *this;
  return WideText(buffer_ + start, count);
}

WideText WideText::Mid(int start) const {
  // Computed in 64 bits because a very negative start would overflow an int.
  long long count = static_cast<long long>(Length()) - start;
  count = std::clamp<long long>(count, 0, kMaxLength);
  return Mid(start, static_cast<int>(count));
}

// Compares up to the first NUL and returns the difference of the first unequal units, so only the
// sign and zero matter. Null sorts like an empty text.
int WideText::Compare(const char16_t* other) const {
  if (other == nullptr) return IsEmpty() ? 0 : 1;
  const char16_t* a = buffer_;
  while (*a != 0 && *a == *other) {
    ++a;
    ++other;
  }
  return static_cast<int>(*a) - static_cast<int>(*other);
}

int WideText::CompareNoCase(const char16_t* other) const {
  if (other == nullptr) return IsEmpty() ? 0 : 1;
  const char16_t* a = buffer_;
  while (*a != 0 && FoldAscii(*a) == FoldAscii(*other)) {
    ++a;
    ++other;
  }
  return static_cast<int>(FoldAscii(*a)) - static_cast<int>(FoldAscii(*other));
}

WideText& WideText::ToUpper() {
  // Stops at the first NUL; units behind it keep their case.
  for (char16_t* p = buffer_; *p != 0; ++p) {
    if (*p >= u'a' && *p <= u'z') *p = static_cast<char16_t>(*p - 32);
  }
  DropAnsi();
  return *this;
}

WideText& WideText::ToLower() {
  for (char16_t* p = buffer_; *p != 0; ++p) *p = FoldAscii(*p);
  DropAnsi();
  return *this;
}

WideText& WideText::TrimLeft() {
  int length = Length();
  int skip = 0;
  while (skip < length && IsWhiteSpace(buffer_[skip])) ++skip;
  if (skip == 0) return *this;
  // Moves the rest forward before Resize, which may cut the block. The ranges can overlap, hence
  // memmove.
  std::memmove(buffer_, buffer_ + skip, static_cast<std::size_t>(length - skip) * 2u);
  Resize(length - skip, false);
  DropAnsi();
  return *this;
}

WideText& WideText::TrimRight() {
  // Works on the part before the first NUL. When blanks are removed there, the NUL and all behind
  // it go too: "ab \0cd" becomes "ab", while "ab\0cd" stays whole.
  int end = LengthBeforeNul(buffer_, Length());
  int keep = end;
  while (keep > 0 && IsWhiteSpace(buffer_[keep - 1])) --keep;
  if (keep < end) {
    Resize(keep, false);
    DropAnsi();
  }
  return *this;
}

WideText& WideText::Trim() {
  TrimLeft();
  return TrimRight();
}

// --- Replacing ---

int WideText::ReplaceChar(char16_t old_unit, char16_t new_unit) {
  if (old_unit == new_unit) return 0;
  int count = 0;
  int length = Length();
  for (int i = 0; i < length; ++i) {
    if (buffer_[i] == old_unit) {
      buffer_[i] = new_unit;
      ++count;
    }
  }
  if (count > 0) DropAnsi();
  return count;
}

// The find text holds no NUL, so every occurrence lies inside one
// NUL-separated segment; searching the whole length finds exactly the
// occurrences of the segments, none overlapping.
int WideText::Replace(const char16_t* find, const char16_t* replacement) {
  int find_length = CStringLength(find);
  if (find_length == 0) return 0;
  std::u16string_view needle(find, static_cast<std::size_t>(find_length));
  std::u16string_view with(replacement != nullptr ? replacement : u"",
                           static_cast<std::size_t>(CStringLength(replacement)));
  // The views point into this buffer, and the arguments may too, so nothing here is modified until
  // the result is complete.
  std::u16string_view text = View();
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::u16string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  if (count == 0) return 0;
  // Replacing "aa" by "b" in "aaa" finds one match, as the search resumes behind it: 3 + (1 - 2) *
  // 1 = 2 units, "ba".
  long long new_length = static_cast<long long>(text.size()) +
                         (static_cast<long long>(with.size()) - find_length) * count;
  WideText result;
  char16_t* out = result.Allocate(CheckedLength(new_length));
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::u16string_view::npos;
       at = text.find(needle, at + needle.size())) {
    out = std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
                    text.begin() + static_cast<std::ptrdiff_t>(at), out);
    out = std::copy(with.begin(), with.end(), out);
    from = at + needle.size();
  }
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), out);
  *this = std::move(result);
  return count;
}

// --- Concatenation ---

namespace {
// The type of each operand selects the constructor and the Append overload, so char text is
// converted from ANSI and a null pointer adds nothing.
template <typename A, typename B>
WideText Concatenate(const A& a, const B& b) {
  WideText result(a);
  result.Append(b);
  return result;
}
}  // namespace

WideText operator+(const WideText& a, const WideText& b) {
  return Concatenate(a, b);
}
WideText operator+(const WideText& a, const char* b) {
  return Concatenate(a, b);
}
WideText operator+(const char* a, const WideText& b) {
  return Concatenate(a, b);
}
WideText operator+(const WideText& a, const char16_t* b) {
  return Concatenate(a, b);
}
WideText operator+(const char16_t* a, const WideText& b) {
  return Concatenate(a, b);
}

}  // namespace kestrel
