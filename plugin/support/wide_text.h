// WideText: the plug-in's text type. UTF-16 units (char16_t) held in a system
// string buffer (see kestrel/sys_string.h), so a text can hand its buffer to
// the host (Detach) or adopt one from it (Attach) without copying, plus a
// lazily built copy in the ANSI code page (Windows-1252) for byte-oriented
// interfaces.
//
// Lengths and indices are signed 32-bit unit counts. A text may hold NUL
// units; the operations documented as "C-string" look only at the units
// before the first NUL. Out-of-range indices are never errors: they clamp or
// answer 0 / -1 as documented per method. Allocation failure throws
// std::bad_alloc.
//
// No locking: a text is used by one thread at a time, const use included
// (Ansi() fills a cache).
//
// The buffer may carry spare capacity behind the terminator (so that repeated
// Append is linear); the length prefix always equals Length(), which is what
// the host reads.
#ifndef KESTREL_SUPPORT_WIDE_TEXT_H_
#define KESTREL_SUPPORT_WIDE_TEXT_H_

#include <cstdarg>
#include <memory>
#include <string_view>

#include "kestrel/sys_string.h"

namespace kestrel {

class WideText {
 public:
  // An empty text (an allocated buffer of length 0, never null).
  WideText();
  // From ANSI bytes: `length` bytes, or up to the NUL when negative; null is
  // the empty string. The bytes (plus a terminator) become the ANSI copy.
  WideText(const char* ansi, int length = -1);  // NOLINT(google-explicit-constructor)
  // From UTF-16 units: `length` units, or up to the NUL when negative; null
  // gives the empty text.
  WideText(const char16_t* units, int length = -1);  // NOLINT(google-explicit-constructor)
  // `count` copies of `unit` (a negative count gives the empty text).
  WideText(char16_t unit, int count);
  WideText(const WideText& other);
  WideText(WideText&& other) noexcept;
  WideText& operator=(const WideText& other);
  WideText& operator=(WideText&& other) noexcept;
  ~WideText();

  // --- Access and storage ---
  const char16_t* Data() const { return buffer_; }
  int Length() const { return static_cast<int>(SysStringLen(buffer_)); }
  bool IsEmpty() const { return Length() == 0; }
  // All units, embedded NULs included.
  std::u16string_view View() const {
    return std::u16string_view(buffer_, static_cast<std::size_t>(Length()));
  }
  // The ANSI copy of the units before the first NUL (built once per content
  // state; units the code page lacks become '?'). NUL-terminated.
  const char* Ansi() const;
  // Bytes of Ansi() without the terminator (builds the copy if needed).
  int AnsiLength() const;
  // The unit at `index`, or 0 when the index is out of range.
  char16_t GetAt(int index) const;
  // Stores `unit` at `index`; an index at or past Length() first grows the
  // text with zero units. A negative index does nothing.
  void SetAt(int index, char16_t unit);
  // Discards the content and returns a fresh buffer of `n` units (content
  // unspecified, terminator after unit n).
  char16_t* Allocate(int n);
  // Resizes to `n` units keeping the first min(old, n); grown units are
  // unspecified until written. Negative n counts as 0.
  void SetLength(int n);
  // SetLength(n), then the writable buffer.
  char16_t* GetBuffer(int n);
  // Makes room for `units` units in all, so that appending up to that length
  // neither moves nor grows the buffer; the content stays as it is.
  void Reserve(int units);
  void Clear() { SetLength(0); }
  // Releases the current content and adopts `foreign` (which this text then
  // owns and frees). Null is adopted as a fresh empty buffer.
  void Attach(SysString foreign);
  // Hands the buffer to the caller (free it with SysFreeString); the text is
  // left empty with a fresh buffer.
  [[nodiscard]] SysString Detach();
  // A new system string holding a copy of all units (the caller owns it).
  [[nodiscard]] SysString AllocSysString() const;

  // --- Assignment and appending ---
  WideText& Assign(const WideText& other);
  WideText& Assign(const char* ansi);
  WideText& Assign(const char16_t* units);
  // Exactly `count` units (negative = up to the NUL).
  WideText& Assign(const char16_t* units, int count);
  WideText& Append(const WideText& other);
  WideText& Append(const char* ansi);
  // Exactly `count` ANSI bytes, NULs included, converted straight into the
  // end of the text (negative or null: nothing).
  WideText& AppendAnsi(const char* bytes, int count);
  WideText& Append(const char16_t* units);
  // Exactly `count` units, NULs included (negative or null: nothing).
  WideText& Append(const char16_t* units, int count);
  WideText& Append(char16_t unit);
  WideText& AppendChar(char c);

  // --- Search, substrings, comparison and case ---
  // First index of `unit` (C-string), or -1.
  int Find(char16_t unit) const;
  // First index at or after `start` where `other` (up to its NUL) occurs
  // (C-string); -1 when absent or when start > Length(). An empty `other` is
  // found at `start`.
  int Find(const char16_t* other, int start = 0) const;
  int Find(const WideText& other, int start = 0) const { return Find(other.Data(), start); }
  // Last index of `unit` over the whole length, or -1.
  int FindLast(char16_t unit) const;
  [[nodiscard]] WideText Left(int n) const;
  [[nodiscard]] WideText Right(int n) const;
  [[nodiscard]] WideText Mid(int start, int count) const;
  [[nodiscard]] WideText Mid(int start) const;
  // Ordinal comparison up to the first NUL of either side: <0, 0 or >0.
  // Against null: 0 for an empty text, 1 otherwise.
  int Compare(const char16_t* other) const;
  int Compare(const WideText& other) const { return Compare(other.Data()); }
  // As Compare, folding only the ASCII letters.
  int CompareNoCase(const char16_t* other) const;
  int CompareNoCase(const WideText& other) const { return CompareNoCase(other.Data()); }
  // In place, up to the first NUL, ASCII letters only.
  WideText& ToUpper();
  WideText& ToLower();
  // White space: the units 9 to 13 and 32.
  WideText& TrimLeft();
  WideText& TrimRight();
  WideText& Trim();

  // --- Formatting and replacing ---
  // Sets the content to the printf-style formatting of the arguments; a null
  // format gives the empty text; no length limit; the result is cut at its
  // first NUL. Conversions:
  //   %d %i %u %o %x %X  with flags - + space # 0, width, precision (both may
  //                      be *), and lengths hh h l ll z j t
  //   %e %E %f %F %g %G %a %A  double (L: long double)
  //   %c %lc %wc         a UTF-16 unit (passed as int)
  //   %hc %C             an ANSI byte (passed as int), converted from the code page
  //   %s %ls %ws         a UTF-16 string (const char16_t*; null prints "(null)")
  //   %hs %S             an ANSI string (const char*), converted from the code page
  //   %p                 a pointer
  //   %%                 a percent sign
  // Width and precision of %s count UTF-16 units. %n and any unknown
  // conversion are copied to the output as written and consume no argument.
  WideText& Format(const char16_t* format, ...);
  WideText& FormatV(const char16_t* format, va_list args);
  // The same, as a new text.
  [[nodiscard]] static WideText Formatted(const char16_t* format, ...);

  // Replaces every `old_unit` by `new_unit` over the whole length; returns the
  // count (0 without change when they are equal).
  int ReplaceChar(char16_t old_unit, char16_t new_unit);
  // Replaces every non-overlapping occurrence of `find` (C-string; null or
  // empty finds nothing) by `replacement` (null = empty), searching each
  // NUL-separated segment of the text; returns the count.
  int Replace(const char16_t* find, const char16_t* replacement);
  int Replace(const WideText& find, const WideText& replacement) {
    return Replace(find.Data(), replacement.Data());
  }

  // Equality of all units (embedded NULs included).
  friend bool operator==(const WideText& a, const WideText& b) { return a.View() == b.View(); }

 private:
  // Makes room for `units` units (geometric growth when `spare`), sets the
  // length prefix and the terminator; keeps the first min(old, units) units.
  void Resize(int units, bool spare);
  // Moves the content into a block of `capacity` units (content beyond it is
  // cut); the length prefix is left to the caller.
  void Reallocate(int capacity);
  void DropAnsi() const;

  SysString buffer_;
  mutable std::unique_ptr<char[]> ansi_;
  mutable int ansiLength_ = 0;
  int capacity_ = 0;  // units the buffer block holds, terminator excluded
};

WideText operator+(const WideText& a, const WideText& b);
WideText operator+(const WideText& a, const char* b);
WideText operator+(const char* a, const WideText& b);
WideText operator+(const WideText& a, const char16_t* b);
WideText operator+(const char16_t* a, const WideText& b);

}  // namespace kestrel

#endif  // KESTREL_SUPPORT_WIDE_TEXT_H_
