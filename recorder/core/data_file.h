// The reload file "data.dat": a signed 32-bit little-endian length n followed
// by n bytes of new recorder parameters. Bytes after them are ignored.
#ifndef TAPEWELL_CORE_DATA_FILE_H_
#define TAPEWELL_CORE_DATA_FILE_H_

#include <string>

namespace tapewell {

inline constexpr char kDataFileName[] = "data.dat";

struct DataFileResult {
  bool ok = false;
  std::string params;    // the new parameters when ok
  std::string error;     // what failed and what to do, when not ok
  bool missing = false;  // not ok because no file of that name exists
};

// Reads the parameters from `path` and deletes the file. A missing or
// unreadable file, one shorter than its length field says, and anything of
// that name that is not a regular file (never opened in a way that could
// block) are left in place and give an error. A failed delete after a good read keeps the
// parameters (ok) and still fills `error`.
DataFileResult ReadDataFile(const std::string& path);

}  // namespace tapewell

#endif  // TAPEWELL_CORE_DATA_FILE_H_
