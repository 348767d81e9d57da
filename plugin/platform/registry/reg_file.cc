// Line-by-line reader of .reg export files. Everything works on a decoded
// UTF-16 copy of the input; lookups use folded names (see RegFold).
#include "platform/registry/reg_file.h"

#include <optional>
#include <vector>

#include "platform/registry/text_decode.h"

namespace kestrel {
namespace {

using Values = std::map<std::u16string, RegistryValue>;

enum class Flavour { kRegedit4, kVersion5 };

struct RootName {
  RegistryRoot root;
  std::u16string_view full;
  std::u16string_view abbreviation;
};

constexpr RootName kRoots[] = {
    {RegistryRoot::kClassesRoot, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {RegistryRoot::kCurrentUser, u"HKEY_CURRENT_USER", u"HKCU"},
    {RegistryRoot::kLocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {RegistryRoot::kUsers, u"HKEY_USERS", u"HKU"},
    {RegistryRoot::kCurrentConfig, u"HKEY_CURRENT_CONFIG", u"HKCC"},
};

constexpr std::u16string_view kHeader4 = u"REGEDIT4";
constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";

char16_t FoldChar(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string_view StripTrailingBackslashes(std::u16string_view s) {
  while (!s.empty() && s.back() == u'\\') s.remove_suffix(1);
  return s;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Splits text at CR LF, LF or CR.
class LineReader {
 public:
  explicit LineReader(std::u16string_view text) : text_(text) {}

  bool Next(std::u16string_view* line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != u'\r' && text_[end] != u'\n') ++end;
    *line = text_.substr(pos_, end - pos_);
    if (end < text_.size()) {
      // The line ending: CR LF, CR or LF.
      if (text_[end] == u'\r' && end + 1 < text_.size() && text_[end + 1] == u'\n') ++end;
      ++end;
    }
    pos_ = end;
    return true;
  }

 private:
  std::u16string_view text_;
  std::size_t pos_ = 0;
};

// A cursor over one line.
struct Cursor {
  std::u16string_view line;
  std::size_t pos = 0;

  bool AtEnd() const { return pos >= line.size(); }
  char16_t Peek() const { return AtEnd() ? u'\0' : line[pos]; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(line[pos])) ++pos;
  }
  // Consumes `word` when it comes next, without regard to ASCII case.
  bool Accept(std::u16string_view word) {
    if (line.size() - pos < word.size() || !RegEqualFold(line.substr(pos, word.size()), word)) {
      return false;
    }
    pos += word.size();
    return true;
  }
  // True when only blanks or a comment remain.
  bool OnlyTrailer() {
    SkipBlanks();
    return AtEnd() || Peek() == u';';
  }
};

// A quoted text starting at the cursor's opening quote; \\ and \" are escapes.
std::optional<std::u16string> ParseQuoted(Cursor* c) {
  if (c->Peek() != u'"') return std::nullopt;
  ++c->pos;
  std::u16string out;
  while (!c->AtEnd()) {
    const char16_t ch = c->line[c->pos++];
    if (ch == u'"') return out;
    if (ch == u'\\') {
      if (c->AtEnd()) return std::nullopt;
      const char16_t next = c->line[c->pos];
      if (next == u'\\' || next == u'"') {
        out.push_back(next);
        ++c->pos;
        continue;
      }
    }
    out.push_back(ch);
  }
  return std::nullopt;
}

// One to eight hexadecimal digits.
std::optional<uint32_t> ParseHex32(Cursor* c) {
  uint32_t value = 0;
  int digits = 0;
  while (!c->AtEnd() && HexDigit(c->Peek()) >= 0) {
    if (++digits > 8) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(HexDigit(c->Peek()));
    ++c->pos;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Comma-separated bytes, continued on the next line after a trailing backslash.
std::optional<std::vector<uint8_t>> ParseHexBytes(Cursor* c, LineReader* lines) {
  std::vector<uint8_t> bytes;
  for (;;) {
    c->SkipBlanks();
    if (c->AtEnd() || c->Peek() == u';') return bytes;
    if (c->Peek() == u'\\') {
      ++c->pos;
      if (!c->OnlyTrailer()) return std::nullopt;
      std::u16string_view next;
      if (!lines->Next(&next)) return bytes;
      *c = Cursor{next, 0};
      continue;
    }
    const int hi = HexDigit(c->Peek());
    if (hi < 0) return std::nullopt;
    ++c->pos;
    int value = hi;
    const int lo = HexDigit(c->Peek());
    if (lo >= 0) {
      value = hi * 16 + lo;
      ++c->pos;
    }
    bytes.push_back(static_cast<uint8_t>(value));
    c->SkipBlanks();
    if (c->Peek() == u',') {
      ++c->pos;
    } else if (!c->AtEnd() && c->Peek() != u'\\' && c->Peek() != u';') {
      return std::nullopt;
    }
  }
}

std::vector<uint8_t> Utf16LeBytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2 + 2);
  for (char16_t ch : text) {
    out.push_back(static_cast<uint8_t>(ch & 0xFF));
    out.push_back(static_cast<uint8_t>(ch >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::u16string UpToNul(std::u16string text) {
  const std::size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

RegistryValue TextValue(std::u16string name, std::u16string text) {
  RegistryValue v;
  v.name = std::move(name);
  v.type = kRegSz;
  v.kind = RegistryValueKind::kString;
  v.data = Utf16LeBytes(text);
  v.text = UpToNul(std::move(text));
  return v;
}

RegistryValue DwordValue(std::u16string name, uint32_t number) {
  RegistryValue v;
  v.name = std::move(name);
  v.type = kRegDword;
  v.kind = RegistryValueKind::kDword;
  v.dword = number;
  v.data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return v;
}

RegistryValue BinaryValue(std::u16string name, uint32_t type, std::vector<uint8_t> bytes,
                          Flavour flavour) {
  RegistryValue v;
  v.name = std::move(name);
  v.type = type;
  if (type == kRegSz) {
    v.kind = RegistryValueKind::kString;
    v.text = UpToNul(flavour == Flavour::kVersion5 ? reg_detail::DecodeUtf16Le(bytes)
                                                   : reg_detail::DecodeWindows1252(bytes));
  } else if (type == kRegDword && bytes.size() == 4) {
    v.kind = RegistryValueKind::kDword;
    v.dword = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
              (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  }
  v.data = std::move(bytes);
  return v;
}

struct ParsedKey {
  bool known = false;  // false: unknown root
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::u16string_view subkey;
};

ParsedKey SplitKeyPath(std::u16string_view path) {
  const std::size_t slash = path.find(u'\\');
  const std::u16string_view root_name = path.substr(0, slash);
  ParsedKey key;
  for (const RootName& r : kRoots) {
    if (RegEqualFold(root_name, r.full) || RegEqualFold(root_name, r.abbreviation)) {
      key.known = true;
      key.root = r.root;
    }
  }
  if (slash != std::u16string_view::npos) key.subkey = path.substr(slash + 1);
  return key;
}

void DeleteKeyTree(RegFile* file, const std::u16string& id) {
  file->keys.erase(id);
  const std::u16string prefix = id + u"\\";
  auto it = file->keys.lower_bound(prefix);
  while (it != file->keys.end() && it->first.starts_with(prefix)) it = file->keys.erase(it);
}

// "[...]" lines: returns the values of the opened key, or null.
Values* HandleKeyLine(std::u16string_view line, RegFile* file) {
  const std::size_t close = line.rfind(u']');
  if (close == std::u16string_view::npos || close == 0) return nullptr;
  std::u16string_view path = Trim(line.substr(1, close - 1));
  const bool remove = !path.empty() && path.front() == u'-';
  if (remove) path.remove_prefix(1);
  const ParsedKey key = SplitKeyPath(path);
  if (!key.known) return nullptr;
  const std::u16string id = RegKeyId(key.root, key.subkey);
  if (remove) {
    DeleteKeyTree(file, id);
    return nullptr;
  }
  return &file->keys[id];
}

// "name"=... and @=... lines.
void HandleValueLine(std::u16string_view line, LineReader* lines, Flavour flavour, Values* values) {
  Cursor c{line, 0};
  std::u16string name;
  if (c.Peek() == u'@') {
    ++c.pos;
  } else {
    std::optional<std::u16string> quoted = ParseQuoted(&c);
    if (!quoted) return;
    name = std::move(*quoted);
  }
  c.SkipBlanks();
  if (c.Peek() != u'=') return;
  ++c.pos;
  c.SkipBlanks();

  std::optional<RegistryValue> value;
  if (c.Peek() == u'-') {
    ++c.pos;
    if (c.OnlyTrailer() && values != nullptr) values->erase(RegFold(name));
    return;
  }
  if (c.Peek() == u'"') {
    std::optional<std::u16string> text = ParseQuoted(&c);
    if (text && c.OnlyTrailer()) value = TextValue(name, std::move(*text));
  } else if (c.Accept(u"dword:")) {
    std::optional<uint32_t> number = ParseHex32(&c);
    if (number && c.OnlyTrailer()) value = DwordValue(name, *number);
  } else if (c.Accept(u"hex")) {
    std::optional<uint32_t> type = kRegBinary;
    if (c.Peek() == u'(') {
      ++c.pos;
      type = ParseHex32(&c);
      if (type && c.Peek() == u')') {
        ++c.pos;
      } else {
        type.reset();
      }
    }
    if (type && c.Peek() == u':') {
      ++c.pos;
      // Continuation lines are consumed even when the value is dropped.
      std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(&c, lines);
      if (bytes) value = BinaryValue(name, *type, std::move(*bytes), flavour);
    }
  }
  if (value && values != nullptr) (*values)[RegFold(name)] = std::move(*value);
}

bool HasUtf16Bom(std::span<const uint8_t> b) {
  return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
}

bool HasUtf8Bom(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

// Decodes the bytes in the encoding their BOM or header names.
std::u16string Decode(std::span<const uint8_t> bytes) {
  if (HasUtf16Bom(bytes)) return reg_detail::DecodeUtf16Le(bytes.subspan(2));
  if (HasUtf8Bom(bytes)) return reg_detail::DecodeUtf8(bytes.subspan(3));
  // Without a BOM the header decides: ASCII reads the same in both encodings.
  std::u16string text = reg_detail::DecodeWindows1252(bytes);
  LineReader lines(text);
  std::u16string_view line;
  while (lines.Next(&line)) {
    line = Trim(line);
    if (line.empty()) continue;
    if (RegEqualFold(line, kHeader5)) return reg_detail::DecodeUtf8(bytes);
    break;
  }
  return text;
}

}  // namespace

std::u16string RegFold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& ch : out) ch = FoldChar(ch);
  return out;
}

bool RegEqualFold(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

std::u16string RegKeyId(RegistryRoot root, std::u16string_view subkey) {
  std::u16string id;
  for (const RootName& r : kRoots) {
    if (r.root == root) id = r.full;
  }
  subkey = StripTrailingBackslashes(subkey);
  if (!subkey.empty()) {
    id += u'\\';
    id += subkey;
  }
  return RegFold(id);
}

int32_t ParseRegFile(std::span<const uint8_t> bytes, RegFile* file) {
  file->keys.clear();
  if (bytes.size() > kRegistryFileLimit) return kRegistryCorrupt;
  const std::u16string text = Decode(bytes);
  LineReader lines(text);
  std::u16string_view line;
  std::optional<Flavour> flavour;
  while (!flavour && lines.Next(&line)) {
    line = Trim(line);
    if (line.empty()) continue;
    if (RegEqualFold(line, kHeader4)) {
      flavour = Flavour::kRegedit4;
    } else if (RegEqualFold(line, kHeader5)) {
      flavour = Flavour::kVersion5;
    } else {
      return kRegistryCorrupt;
    }
  }
  if (!flavour) return kRegistryCorrupt;

  Values* current = nullptr;
  while (lines.Next(&line)) {
    line = Trim(line);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      current = HandleKeyLine(line, file);
    } else if (line.front() == u'"' || line.front() == u'@') {
      HandleValueLine(line, &lines, *flavour, current);
    }
  }
  return kRegistryOk;
}

bool RegFileHasKey(const RegFile& file, RegistryRoot root, std::u16string_view subkey) {
  if (StripTrailingBackslashes(subkey).empty()) return true;
  const std::u16string id = RegKeyId(root, subkey);
  if (file.keys.contains(id)) return true;
  const std::u16string prefix = id + u"\\";
  auto it = file.keys.lower_bound(prefix);
  return it != file.keys.end() && it->first.starts_with(prefix);
}

const std::map<std::u16string, RegistryValue>* RegFileKeyValues(const RegFile& file,
                                                                RegistryRoot root,
                                                                std::u16string_view subkey) {
  auto it = file.keys.find(RegKeyId(root, subkey));
  return it == file.keys.end() ? nullptr : &it->second;
}

}  // namespace kestrel
