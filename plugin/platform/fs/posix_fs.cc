// POSIX implementation of the file-system layer.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/fs/fs.h"

namespace kestrel::fs {
namespace {

// Answers folder and file queries through POSIX calls on UTF-8 paths. Each public function first
// converts its UTF-16 path, and an empty result means missing or failure. A lookup then either
// asks for the path directly or, when its last component holds a wildcard, scans the parent folder
// and classifies the first name that matches. Nothing is kept between calls.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Windows wildcard match of one name: '*' any run, '?' any one character.
// Works on UTF-8 bytes; '?' takes one whole UTF-8 character.
bool MatchWildcards(std::string_view pattern, std::string_view name) {
  // Moves past one whole character by skipping continuation bytes (10xxxxxx): from the start of C3
  // A9 it goes to index 2.
  auto step = [](std::string_view s, std::size_t i) {
    std::size_t next = i + 1;
    while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
    return next;
  };
  std::size_t p = 0, n = 0;
  // `star` is the pattern position just after the latest '*', and `resume` is where in the name
  // the run taken by that star ends. npos means no star has been seen, so a mismatch is final.
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // A star first takes an empty run and grows only when the rest fails to match.
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = step(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The latest star takes one more character and matching restarts behind it. With "*.txt" and
      // "a.b.txt" the run grows to "a", fails at 'b' against 't', and goes on to "a.b", after
      // which ".txt" fits. Earlier stars never need another try.
      p = star;
      resume = step(name, resume);
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so the pattern matches only if nothing but stars was left.
  return p == pattern.size();
}

EntryKind KindOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? EntryKind::kFolder : EntryKind::kFile;
  // stat follows links and fails when the target is gone; lstat looks at the link itself, which is
  // how a dangling link is found.
  if (::lstat(path.c_str(), &info) == 0) return EntryKind::kFile;
  return EntryKind::kMissing;
}

struct DirCloser {
  // unique_ptr does not call this for a null pointer, so a failed opendir needs no special care.
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::string ToSystemPath(const char16_t* path, std::size_t length) {
  std::string out;
  if (path == nullptr) return out;
  out.reserve(length);
  for (std::size_t i = 0; i < length && path[i] != 0; ++i) {
    char16_t u = path[i];
    if (IsHighSurrogate(u) && i + 1 < length && IsLowSurrogate(path[i + 1])) {
      // Each half carries 10 bits above the 0x10000 base: D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                   (static_cast<char32_t>(path[i + 1]) - 0xDC00);
      AppendUtf8(out, c);
      // The low half has been used; without this step it would be met again as a lone half and add
      // a U+FFFD.
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

EntryKind FindFirstEntry(const char16_t* path, std::size_t length) {
  std::string full = ToSystemPath(path, length);
  if (full.empty()) return EntryKind::kMissing;
  std::size_t slash = full.rfind('/');
  std::string_view name = slash == std::string::npos ? std::string_view(full)
                                                     : std::string_view(full).substr(slash + 1);
  if (name.find_first_of("*?") == std::string_view::npos) return KindOf(full);

  std::string folder = slash == std::string::npos ? std::string(".") : full.substr(0, slash + 1);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return EntryKind::kMissing;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!MatchWildcards(name, candidate)) continue;
    std::string found =
        slash == std::string::npos ? std::string(candidate) : folder + std::string(candidate);
    // The first match in readdir order wins, and that order is not sorted.
    return KindOf(found);
  }
  return EntryKind::kMissing;
}

bool MakeFolder(const char16_t* path, std::size_t length) {
  std::string full = ToSystemPath(path, length);
  if (full.empty()) return false;
  // The umask trims 0777. An existing entry or a missing parent gives false.
  return ::mkdir(full.c_str(), 0777) == 0;
}

}  // namespace kestrel::fs
