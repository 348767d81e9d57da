// Small file-system tests. Paths are WideText (UTF-16); they reach the system
// as UTF-8 (the wide form), cut at their first NUL, with "/" as separator.
// Each answer is a flag, 1 or 0; failures of the system show only as 0.
#ifndef KESTREL_SUPPORT_FILE_TESTS_H_
#define KESTREL_SUPPORT_FILE_TESTS_H_

#include "support/wide_text.h"

namespace kestrel {

// 1 when the path names an existing entry that is not a folder. A path whose
// last component holds the wildcards * or ? answers for the first entry that
// matches it ("." and ".." are not entries).
int FileExists(const WideText& path);
// 1 when the path (one trailing "/" dropped, then trimmed) names an existing
// folder. Blank gives 0; "/" is the root folder.
int DirectoryExists(const WideText& path);
// Creates the folder and its missing parents, parents first; 1 when the
// folder exists afterwards. The root and the empty path need nothing (1).
int CreateDirectoryPath(const WideText& path);
// 1: paths go to the system in their wide form (UTF-8 here).
int IsNtPlatform();

}  // namespace kestrel

#endif  // KESTREL_SUPPORT_FILE_TESTS_H_
