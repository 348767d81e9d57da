// File-system layer: the few folder and file queries the plug-in needs, on
// POSIX. Paths are UTF-16; they reach the system as UTF-8 (surrogate pairs
// joined, lone halves as U+FFFD), cut at their first NUL.
#ifndef KESTREL_PLATFORM_FS_FS_H_
#define KESTREL_PLATFORM_FS_FS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel::fs {

// The separator of folder paths on this platform.
inline constexpr char16_t kSeparator = u'/';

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

}  // namespace kestrel::fs

#endif  // KESTREL_PLATFORM_FS_FS_H_
