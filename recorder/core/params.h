// The recorder's parameter text and the output folder taken from it.
#ifndef TAPEWELL_CORE_PARAMS_H_
#define TAPEWELL_CORE_PARAMS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tapewell {

// The folder separator and the test for an absolute folder of this platform:
// on Windows a folder holding a drive colon, elsewhere one starting at the root.
#if defined(_WIN32)
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif
bool IsAbsoluteFolder(std::string_view folder);

// Joins the program's parameters into the recorder's parameter text: each
// parameter followed by one blank. Quotes are not put back, so a parameter
// holding a blank reaches the recorder as two words.
std::string JoinRecorderParams(const std::vector<std::string>& args);

// The folder given after the first "-d" of `params`: the value starts three
// bytes after the "-d"; a double quote there makes it run to the next quote,
// otherwise it runs to the next blank. Empty when there is no "-d", no closing
// quote or no blank after the value; otherwise it ends with the separator.
std::string DeriveOutputFolder(std::string_view params);

// What the folder button opens: an absolute `output_folder` as it is,
// otherwise the program's folder (ending with the separator) followed by it.
std::string FolderToOpen(std::string_view output_folder, std::string_view program_folder);

}  // namespace tapewell

#endif  // TAPEWELL_CORE_PARAMS_H_
