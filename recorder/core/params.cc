/*
 * Builds one parameter text from separate arguments, extracts an output folder from such a text,
 * and resolves that folder against the program's own. The functions share no state.
 */
#include "core/params.h"

#include <cstddef>

namespace tapewell {

bool IsAbsoluteFolder(std::string_view folder) {
#if defined(_WIN32)
  return folder.find(':') != std::string_view::npos;
#else
  return !folder.empty() && folder.front() == kFolderSeparator;
#endif
}

std::string JoinRecorderParams(const std::vector<std::string>& args) {
  std::string params;
  for (const std::string& arg : args) {
    params += arg;
    // The blank after the last argument matters too: DeriveOutputFolder takes an unquoted value
    // only if a blank follows it.
    params += ' ';
  }
  return params;
}

std::string DeriveOutputFolder(std::string_view params) {
  const std::size_t option = params.find("-d");
  if (option == std::string_view::npos) return {};
  // For `-d "/a b"` at the start, v is 3 and the closing quote is at 8, so four bytes from 4 give
  // `/a b`.
  const std::size_t v = option + 3;  // the option and one separator byte
  std::string folder;
  if (v < params.size() && params[v] == '"') {
    const std::size_t close = params.find('"', v + 1);
    if (close != std::string_view::npos) folder = params.substr(v + 1, close - v - 1);
  } else if (v < params.size()) {
    const std::size_t blank = params.find(' ', v);
    if (blank != std::string_view::npos) folder = params.substr(v, blank - v);
  }
  if (!folder.empty() && folder.back() != kFolderSeparator) folder += kFolderSeparator;
  return folder;
}

std::string FolderToOpen(std::string_view output_folder, std::string_view program_folder) {
  if (IsAbsoluteFolder(output_folder)) return std::string(output_folder);
  std::string target(program_folder);
  // An empty output folder is not absolute, so the program's folder results.
  target += output_folder;
  return target;
}

}  // namespace tapewell
