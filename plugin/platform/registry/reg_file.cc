// Line-by-line reader of .reg export files. Lines are classified on their
// raw bytes and decoded to UTF-16 only when their content is needed; lookups
// use folded names (see RegFold).
#include "platform/registry/reg_file.h"

#include <optional>
#include <vector>

#include "platform/registry/reg_lines.h"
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

using Decoder = void (*)(std::span<const uint8_t>, std::u16string*);

// Lines of the input, decoded one at a time. A line read ahead can be handed
// back, so that a key line ends a hex value continued by mistake.
class LineFeed {
 public:
  explicit LineFeed(reg_detail::RegLineReader* reader) : reader_(reader) {}

  bool NextRaw(std::span<const uint8_t>* line) {
    if (held_) {
      *line = *held_;
      held_.reset();
      return true;
    }
    return reader_->Next(line);
  }
  void HandBack(std::span<const uint8_t> line) { held_ = line; }
  // Decodes into `out`, reusing its memory.
  void Decode(std::span<const uint8_t> line, std::u16string* out) const { decoder_(line, out); }
  void SetDecoder(Decoder decoder) { decoder_ = decoder; }
  std::size_t unit() const { return reader_->unit(); }

 private:
  reg_detail::RegLineReader* reader_;
  std::optional<std::span<const uint8_t>> held_;
  Decoder decoder_ = reg_detail::DecodeWindows1252Into;
};

// The first unit of a line that is not a blank, or 0 for a blank line; read
// from the raw bytes, as every encoding here keeps ASCII in single units.
char16_t FirstUnit(std::span<const uint8_t> line, std::size_t unit) {
  for (std::size_t i = 0; i + unit <= line.size(); i += unit) {
    const char16_t c = unit == 1 ? line[i] : static_cast<char16_t>(line[i] | (line[i + 1] << 8));
    if (!IsBlank(c)) return c;
  }
  return 0;
}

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
// A continuation that starts a key instead ends the value there.
std::optional<std::vector<uint8_t>> ParseHexBytes(Cursor* c, LineFeed* lines) {
  std::vector<uint8_t> bytes;
  std::u16string continued;
  for (;;) {
    c->SkipBlanks();
    if (c->AtEnd() || c->Peek() == u';') return bytes;
    if (c->Peek() == u'\\') {
      ++c->pos;
      if (!c->OnlyTrailer()) return std::nullopt;
      std::span<const uint8_t> raw;
      if (!lines->NextRaw(&raw)) return bytes;
      if (FirstUnit(raw, lines->unit()) == u'[') {
        lines->HandBack(raw);
        return bytes;
      }
      lines->Decode(raw, &continued);
      *c = Cursor{continued, 0};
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

enum class Keep { kNothing, kPresence, kValues };

// A wanted key split for comparison with key lines: its root and its folded
// subkey path.
struct Wanted {
  RegistryRoot root;
  std::u16string subkey;
  bool subkeys;
};

std::vector<Wanted> SplitWanted(const std::vector<RegWantedKey>& wanted) {
  std::vector<Wanted> out;
  for (const RegWantedKey& w : wanted) {
    const ParsedKey key = SplitKeyPath(w.id);
    if (key.known) out.push_back({key.root, RegFold(key.subkey), w.subkeys});
  }
  return out;
}

// How much of a key the parse keeps: everything without a wanted list. The
// subkey path is compared as written, so that the many keys of a big file
// that are not wanted cost no copy.
Keep KeepOf(RegistryRoot root, std::u16string_view subkey, const std::vector<Wanted>* wanted) {
  if (wanted == nullptr) return Keep::kValues;
  Keep keep = Keep::kNothing;
  for (const Wanted& w : *wanted) {
    if (w.root != root || subkey.size() < w.subkey.size()) continue;
    if (!RegEqualFold(subkey.substr(0, w.subkey.size()), w.subkey)) continue;
    if (subkey.size() == w.subkey.size()) return Keep::kValues;
    if (w.subkeys && !w.subkey.empty() && subkey[w.subkey.size()] == u'\\') keep = Keep::kPresence;
  }
  return keep;
}

// "[...]" lines: returns the values of the opened key when they are kept, or null.
Values* HandleKeyLine(std::u16string_view line, const std::vector<Wanted>* wanted, RegFile* file) {
  const std::size_t close = line.rfind(u']');
  if (close == std::u16string_view::npos || close == 0) return nullptr;
  std::u16string_view path = Trim(line.substr(1, close - 1));
  const bool remove = !path.empty() && path.front() == u'-';
  if (remove) path.remove_prefix(1);
  const ParsedKey key = SplitKeyPath(path);
  if (!key.known) return nullptr;
  if (remove) {
    DeleteKeyTree(file, RegKeyId(key.root, key.subkey));
    return nullptr;
  }
  switch (KeepOf(key.root, StripTrailingBackslashes(key.subkey), wanted)) {
    case Keep::kValues:
      return &file->keys[RegKeyId(key.root, key.subkey)];
    case Keep::kPresence:
      // Its name only: it makes its wanted ancestor exist.
      file->keys.try_emplace(RegKeyId(key.root, key.subkey));
      return nullptr;
    case Keep::kNothing:
      break;
  }
  return nullptr;
}

// "name"=... and @=... lines.
void HandleValueLine(std::u16string_view line, LineFeed* lines, Flavour flavour, Values* values) {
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

// The first non-blank line names the format; anything else is not an export.
std::optional<Flavour> ReadHeader(LineFeed* lines) {
  std::span<const uint8_t> raw;
  while (lines->NextRaw(&raw)) {
    std::u16string text;
    lines->Decode(raw, &text);
    const std::u16string_view line = Trim(text);
    if (line.empty()) continue;
    if (RegEqualFold(line, kHeader4)) return Flavour::kRegedit4;
    if (RegEqualFold(line, kHeader5)) return Flavour::kVersion5;
    return std::nullopt;
  }
  return std::nullopt;
}

// The encoding of the lines after the header: the byte-order mark's, else
// the header's (UTF-8 for version 5, Windows-1252 for REGEDIT4).
Decoder BodyDecoder(reg_detail::RegBom bom, Flavour flavour) {
  switch (bom) {
    case reg_detail::RegBom::kUtf16Le:
      return reg_detail::DecodeUtf16LeInto;
    case reg_detail::RegBom::kUtf8:
      return reg_detail::DecodeUtf8Into;
    case reg_detail::RegBom::kNone:
      break;
  }
  return flavour == Flavour::kVersion5 ? reg_detail::DecodeUtf8Into
                                       : reg_detail::DecodeWindows1252Into;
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

int32_t ParseRegLines(reg_detail::RegLineReader* reader, const std::vector<RegWantedKey>* wanted,
                      RegFile* file) {
  file->keys.clear();
  LineFeed lines(reader);
  // ASCII reads the same in every encoding here, so the header line is
  // decoded before the body's encoding is known.
  lines.SetDecoder(reader->unit() == 2 ? reg_detail::DecodeUtf16LeInto
                                       : reg_detail::DecodeWindows1252Into);
  const std::optional<Flavour> flavour = ReadHeader(&lines);
  if (!flavour) return reader->read_error() != 0 ? kRegistryIoFailed : kRegistryCorrupt;
  lines.SetDecoder(BodyDecoder(reader->bom(), *flavour));

  // Only key lines and the value lines of kept keys are decoded, into one
  // reused text.
  std::optional<std::vector<Wanted>> split;
  if (wanted != nullptr) split = SplitWanted(*wanted);
  const std::vector<Wanted>* keep = split ? &*split : nullptr;
  Values* current = nullptr;
  std::u16string line;
  std::span<const uint8_t> raw;
  while (lines.NextRaw(&raw)) {
    const char16_t first = FirstUnit(raw, reader->unit());
    if (first == u'[') {
      lines.Decode(raw, &line);
      current = HandleKeyLine(Trim(line), keep, file);
    } else if ((first == u'"' || first == u'@') && current != nullptr) {
      lines.Decode(raw, &line);
      HandleValueLine(Trim(line), &lines, *flavour, current);
    }
  }
  if (reader->read_error() != 0) {
    file->keys.clear();
    return kRegistryIoFailed;
  }
  return kRegistryOk;
}

int32_t ParseRegFile(std::span<const uint8_t> bytes, RegFile* file) {
  reg_detail::RegLineReader reader(bytes);
  return ParseRegLines(&reader, nullptr, file);
}

bool RegFileHasId(const RegFile& file, const std::u16string& id) {
  if (file.keys.contains(id)) return true;
  const std::u16string prefix = id + u"\\";
  auto it = file.keys.lower_bound(prefix);
  return it != file.keys.end() && it->first.starts_with(prefix);
}

bool RegFileHasKey(const RegFile& file, RegistryRoot root, std::u16string_view subkey) {
  if (StripTrailingBackslashes(subkey).empty()) return true;
  return RegFileHasId(file, RegKeyId(root, subkey));
}

const std::map<std::u16string, RegistryValue>* RegFileKeyValues(const RegFile& file,
                                                                RegistryRoot root,
                                                                std::u16string_view subkey) {
  auto it = file.keys.find(RegKeyId(root, subkey));
  return it == file.keys.end() ? nullptr : &it->second;
}

}  // namespace kestrel
