// System strings: length-prefixed UTF-16 buffers shared by the plug-in and its
// host. The layout is that of the automation allocator: a 32-bit byte length
// just before the first unit, the units, then one NUL unit. A null pointer is
// a valid empty string.
//
// On Windows these forward to the system's automation allocator (OleAut32),
// so host and plug-in share it. Elsewhere everything here is inline on top of
// malloc and free, so a host that includes this header allocates and frees
// exactly as the plug-in does.
#ifndef KESTREL_SYS_STRING_H_
#define KESTREL_SYS_STRING_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
// The OleAut32 functions, declared as the system headers declare them.
extern "C" {
__declspec(dllimport) wchar_t* __stdcall SysAllocStringLen(const wchar_t* source,
                                                           unsigned int units);
__declspec(dllimport) int __stdcall SysReAllocStringLen(wchar_t** slot, const wchar_t* source,
                                                        unsigned int units);
__declspec(dllimport) void __stdcall SysFreeString(wchar_t* s);
__declspec(dllimport) unsigned int __stdcall SysStringLen(wchar_t* s);
}
#endif

namespace kestrel {

using SysChar = char16_t;
using SysString = SysChar*;

namespace sys_string_detail {

// Largest unit count whose byte length, prefix and terminator fit in 32 bits.
inline constexpr std::uint32_t kMaxUnits = (0xFFFFFFFFu - sizeof(std::uint32_t) - 2u) / 2u;

// The 32-bit byte length just before the first unit.
inline std::uint32_t* Header(SysString s) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(s) -
                                          sizeof(std::uint32_t));
}

}  // namespace sys_string_detail

#if defined(_WIN32)

inline SysString SysAllocStringLen(const SysChar* source, std::uint32_t units) {
  return reinterpret_cast<SysString>(
      ::SysAllocStringLen(reinterpret_cast<const wchar_t*>(source), units));
}

inline SysString SysAllocString(const SysChar* source) {
  if (source == nullptr) return nullptr;
  std::uint32_t n = 0;
  while (source[n] != 0) ++n;
  return SysAllocStringLen(source, n);
}

inline void SysFreeString(SysString s) {
  ::SysFreeString(reinterpret_cast<wchar_t*>(s));
}

inline std::uint32_t SysStringLen(const SysChar* s) {
  return ::SysStringLen(const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(s)));
}

inline int SysReAllocStringLen(SysString* slot, const SysChar* source, std::uint32_t units) {
  if (slot == nullptr) return 0;
  return ::SysReAllocStringLen(reinterpret_cast<wchar_t**>(slot),
                               reinterpret_cast<const wchar_t*>(source), units) != 0
             ? 1
             : 0;
}

#else  // !_WIN32

namespace sys_string_detail {

inline SysString FromBlock(void* block) {
  return reinterpret_cast<SysString>(static_cast<unsigned char*>(block) + sizeof(std::uint32_t));
}

inline std::size_t BlockSize(std::uint32_t units) {
  return sizeof(std::uint32_t) + static_cast<std::size_t>(units) * 2u + 2u;
}

}  // namespace sys_string_detail

// Allocates a string of `units` units. When `source` is not null its first
// `units` units are copied; otherwise the content is left unspecified (but
// the terminator is set). Returns null when the memory is not available.
inline SysString SysAllocStringLen(const SysChar* source, std::uint32_t units) {
  using namespace sys_string_detail;
  if (units > kMaxUnits) return nullptr;
  void* block = std::malloc(BlockSize(units));
  if (block == nullptr) return nullptr;
  std::uint32_t bytes = units * 2u;
  std::memcpy(block, &bytes, sizeof bytes);
  SysString s = FromBlock(block);
  if (source != nullptr && units > 0) std::memmove(s, source, static_cast<std::size_t>(units) * 2u);
  s[units] = 0;
  return s;
}

// Allocates a copy of a NUL-terminated text (null gives null).
inline SysString SysAllocString(const SysChar* source) {
  if (source == nullptr) return nullptr;
  std::uint32_t n = 0;
  while (source[n] != 0) ++n;
  return SysAllocStringLen(source, n);
}

// Frees a string; null is accepted.
inline void SysFreeString(SysString s) {
  if (s != nullptr) std::free(sys_string_detail::Header(s));
}

// Number of units of a string; 0 for null.
inline std::uint32_t SysStringLen(const SysChar* s) {
  if (s == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - sizeof(std::uint32_t),
              sizeof bytes);
  return bytes / 2u;
}

// Resizes *slot to `units` units and, when `source` is not null, copies those
// units in (source may point into the old string). Returns 1 on success and 0
// when the memory is not available, leaving *slot as it was.
inline int SysReAllocStringLen(SysString* slot, const SysChar* source, std::uint32_t units) {
  using namespace sys_string_detail;
  if (slot == nullptr || units > kMaxUnits) return 0;
  SysString old = *slot;
  if (source != nullptr && old != nullptr) {
    // The source may live inside the old block, which realloc could move.
    const SysChar* begin = old;
    const SysChar* end = old + SysStringLen(old) + 1;
    if (source >= begin && source < end) {
      SysString fresh = SysAllocStringLen(source, units);
      if (fresh == nullptr) return 0;
      SysFreeString(old);
      *slot = fresh;
      return 1;
    }
  }
  void* block = std::realloc(old != nullptr ? Header(old) : nullptr, BlockSize(units));
  if (block == nullptr) return 0;
  std::uint32_t bytes = units * 2u;
  std::memcpy(block, &bytes, sizeof bytes);
  SysString s = FromBlock(block);
  if (source != nullptr && units > 0) std::memmove(s, source, static_cast<std::size_t>(units) * 2u);
  s[units] = 0;
  *slot = s;
  return 1;
}

#endif  // _WIN32

}  // namespace kestrel

#endif  // KESTREL_SYS_STRING_H_
