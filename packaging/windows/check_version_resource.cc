// kestrel-check-version FILE VERSION DESCRIPTION
// Checks the version resource of a Windows binary with the plug-in's own
// reader: fixed file and product version VERSION (dotted, missing parts 0),
// and in the first translation's table FileVersion and ProductVersion
// VERSION, FileDescription DESCRIPTION and OriginalFilename the file's name.
// Exit status 0 when all hold, 1 when something differs (each difference is
// printed), 2 for usage errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/version/version_info.h"

namespace {

// For messages only: a character outside ASCII prints as a question mark. The comparison itself
// uses the full UTF-16 text.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Gives one unit per byte, so an ASCII argument can be compared directly with a string of the
// resource.
std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// The phrases continue a message that starts with the file's name. The question mark covers a
// value that is none of the enumerators.
const char* StatusText(kestrel::VersionStatus status) {
  switch (status) {
    case kestrel::VersionStatus::kOk:
      return "ok";
    case kestrel::VersionStatus::kCannotRead:
      return "cannot be read";
    case kestrel::VersionStatus::kNotPeImage:
      return "is no Windows executable";
    case kestrel::VersionStatus::kNoVersionResource:
      return "has no version resource";
    case kestrel::VersionStatus::kBadVersionResource:
      return "has a damaged version resource";
  }
  return "?";
}

// "45" or "1.2.3.4" as the two 32-bit halves of a fixed version.
bool ParseVersion(const std::string& text, std::uint32_t* ms, std::uint32_t* ls) {
  std::uint32_t parts[4] = {0, 0, 0, 0};
  std::size_t at = 0;
  // `at` may equal the size, so that "1." gets another round and fails there for want of digits.
  for (int i = 0; i < 4 && at <= text.size(); ++i) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + at, &end, 10);
    // Each part has to fit the 16 bits it gets in a half.
    if (end == text.c_str() + at || v > 0xFFFF) return false;
    parts[i] = static_cast<std::uint32_t>(v);
    at = static_cast<std::size_t>(end - text.c_str());
    if (at == text.size()) break;
    // Anything but a dot after a number is refused, and so is whatever follows a fourth part.
    if (text[at] != '.' || i == 3) return false;
    ++at;
  }
  *ms = parts[0] << 16 | parts[1];
  *ls = parts[2] << 16 | parts[3];
  return true;
}

}  // namespace

// Once the resource can be read, the checks collect their differences instead of stopping at the
// first, so one run shows all of them.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: kestrel-check-version FILE VERSION DESCRIPTION\n");
    return 2;
  }
  const std::string file = argv[1], version = argv[2], description = argv[3];
  std::uint32_t ms = 0, ls = 0;
  if (!ParseVersion(version, &ms, &ls)) {
    std::fprintf(stderr, "kestrel-check-version: %s is no version (e.g. 45 or 1.2.3.4)\n",
                 version.c_str());
    return 2;
  }
  kestrel::VersionInfo info;
  const kestrel::VersionStatus status = kestrel::ReadFileVersionInfo(file, &info);
  // Without a readable resource there is nothing to compare, so this ends the run at once.
  if (status != kestrel::VersionStatus::kOk) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), StatusText(status));
    return 1;
  }
  std::vector<std::string> faults;
  if (!info.fixed) {
    faults.push_back("no fixed file information");
  } else {
    if (info.fixed->fileVersionMS != ms || info.fixed->fileVersionLS != ls)
      faults.push_back("the fixed file version differs from " + version);
    if (info.fixed->productVersionMS != ms || info.fixed->productVersionLS != ls)
      faults.push_back("the fixed product version differs from " + version);
  }
  // The strings are looked up in the table of the first translation, so an empty list has to be
  // ruled out before front().
  if (info.translations.empty()) {
    faults.push_back("no translation");
  } else {
    const std::u16string table = kestrel::TranslationTableName(info.translations.front());
    // Accepts both kinds of separator; a path without one is the file name already.
    const std::size_t slash = file.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const struct {
      const char16_t* key;
      std::string want;
    } strings[] = {{u"FileVersion", version},
                   {u"ProductVersion", version},
                   {u"FileDescription", description},
                   {u"OriginalFilename", name}};
    // A missing string and a different one are reported in different words; the latter shows both
    // values.
    for (const auto& s : strings) {
      const std::u16string* value = kestrel::FindVersionString(info, table, s.key);
      const std::string key = Narrow(s.key);
      if (value == nullptr) {
        faults.push_back(key + " is missing");
      } else if (*value != Widen(s.want)) {
        faults.push_back(key + " is \"" + Narrow(*value) + "\", not \"" + s.want + "\"");
      }
    }
  }
  for (const std::string& fault : faults)
    std::fprintf(stderr, "%s: %s\n", file.c_str(), fault.c_str());
  if (!faults.empty()) return 1;
  // Success goes to standard output, differences to standard error.
  std::printf("%s: version %s, \"%s\"\n", file.c_str(), version.c_str(), description.c_str());
  return 0;
}
