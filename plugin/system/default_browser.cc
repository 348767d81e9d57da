#include "system/default_browser.h"

#include <climits>

#include "support/file_tests.h"
#include "system/file_version.h"
#include "system/registry_text.h"

namespace kestrel {
namespace {

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

// The longest path, in UTF-16 units, that can name a file here: the system's
// limit holds the terminating NUL, and every unit takes at least one unit or
// byte of the system's form. A longer candidate names no file, so it is not
// tested.
constexpr int kLongestPath = PATH_MAX - 1;

}  // namespace

WideText DefaultBrowserDescription() {
  WideText fileType;
  if (ReadRegistryValue(RegistryRoot::kClassesRoot, WideText(u".htm"), WideText(), &fileType) !=
      0) {
    return WideText();
  }
  fileType.Trim();
  fileType.Append(u"\\shell\\open\\command");
  WideText path;
  if (ReadRegistryValue(RegistryRoot::kClassesRoot, fileType, WideText(), &path) != 0) {
    return WideText();
  }
  // The command line names the program, often quoted, followed by options and
  // a placeholder for the document: drop the quotes, then shorten the text
  // from the end until it names an existing file. Candidates beyond the path
  // limit are skipped at once, so a long command line costs no more than one
  // at the limit.
  path.Replace(u"\"", u"");
  if (path.Length() > kLongestPath) path.SetLength(kLongestPath);
  while (!path.IsEmpty() && !FileExists(path)) path.SetLength(path.Length() - 1);
  if (path.IsEmpty()) return WideText();

  // One read of the program's version resource serves both texts.
  VersionInfo info;
  ReadVersionInfo(path, &info);  // left empty when the file has none
  const WideText version = VersionText(info);
  WideText description = DescriptionText(info);
  description.Trim();
  description.AppendChar(' ');
  description.Append(version);
  return description;
}

}  // namespace kestrel
