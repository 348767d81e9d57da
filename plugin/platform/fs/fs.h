// File-system layer: the few folder and file queries the plug-in needs.
// Paths are UTF-16, cut at their first NUL. On POSIX they reach the system as
// UTF-8 (surrogate pairs joined, lone halves as U+FFFD); on Windows as UTF-16,
// and ToSystemPath gives the UTF-8 form that other layers take back with
// FromSystemPath.
#ifndef KESTREL_PLATFORM_FS_FS_H_
#define KESTREL_PLATFORM_FS_FS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel::fs {

// The separator of folder paths on this platform.
#if defined(_WIN32)
inline constexpr char16_t kSeparator = u'\\';
#else
inline constexpr char16_t kSeparator = u'/';
#endif

enum class EntryKind { kMissing, kFile, kFolder };

// What the first entry matching `path` is, like a find-first-file search: a
// last component holding * or ? is a pattern ("." and ".." never match);
// otherwise the path itself is looked up (symbolic links followed; a dangling
// link is a file).
EntryKind FindFirstEntry(const char16_t* path, std::size_t length);

// Creates one folder (default permissions); true when that worked.
bool MakeFolder(const char16_t* path, std::size_t length);

// The UTF-8 form of a path (up to its first NUL).
std::string ToSystemPath(const char16_t* path, std::size_t length);

#if defined(_WIN32)
// The UTF-16 path of a ToSystemPath text (invalid UTF-8 becomes U+FFFD).
std::u16string FromSystemPath(const std::string& path);
// The logical drive mask: bit 0 for A:, bit 1 for B:, and so on.
std::uint32_t LogicalDriveMask();
#endif

}  // namespace kestrel::fs

#endif  // KESTREL_PLATFORM_FS_FS_H_
