/*
 * Builds the surroundings for registry tests: scratch files, changed environment variables, and
 * .reg content in the encodings the reader has to accept. The encoders take UTF-8 source text, and
 * those for UTF-16 and Windows-1252 go through one shared decoder to code points. The large export
 * is generated record by record from a counter, so equal arguments give equal files. Environment
 * changes are recorded before they are made, which lets the guard's destructor undo them.
 */
#include "registry_test_env.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrel::testing {
namespace {

// Code points of UTF-8 text (the tests' own, well-formed input).
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte gives the sequence length and its own payload bits; each following byte adds
    // six more. For C3 A9 the length is 2, the payload starts at 3, and (3 << 6) | 0x29 gives
    // U+00E9. Nothing is validated, so a cut-off sequence would read past the text.
    const auto b = static_cast<unsigned char>(text[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// The export text of `text` (ASCII and Latin-1 only) in `form`.
void AppendEncoded(std::string* out, const std::string& text, ExportForm form) {
  if (form == ExportForm::kRegedit4) {
    const std::vector<uint8_t> bytes = AsWindows1252(text);
    out->append(bytes.begin(), bytes.end());
    return;
  }
  // Writes one 16-bit unit per code point, low byte first. There are no surrogate pairs here, so
  // code points above U+FFFF do not fit.
  for (char32_t cp : CodePoints(text)) {
    out->push_back(static_cast<char>(cp & 0xFF));
    out->push_back(static_cast<char>(cp >> 8));
  }
}

// The same for ASCII text, without decoding it first.
void AppendAscii(std::string* out, const std::string& text, ExportForm form) {
  if (form == ExportForm::kRegedit4) {
    out->append(text);
    return;
  }
  const std::size_t at = out->size();
  // The new space is zero-filled, so only the low byte of each unit has to be stored. This runs
  // for every generated record, which is why it skips the decoder.
  out->resize(at + 2 * text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) (*out)[at + 2 * i] = text[i];
}

// Hex bytes the way the registry editor writes them: comma-separated and
// wrapped before column 80 with a backslash, continuation lines indented by
// two blanks.
std::string WrappedHex(const std::string& prefix, const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = prefix;
  std::size_t column = prefix.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
    column += 2;
    // Leaves before the comma, so the last byte is followed by neither a comma nor a wrap.
    if (i + 1 == bytes.size()) break;
    out += ',';
    ++column;
    if (column > 76) {
      out += "\\\r\n  ";
      column = 2;
    }
  }
  return out + "\r\n";
}

// UTF-16LE bytes with a two-byte terminator, as string data is stored in hex values: "ab" becomes
// 61 00 62 00 00 00.
std::vector<uint8_t> Utf16Z(const std::string& ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// One class id with its server key, as an export holds thousands of them.
std::string ClassIdKeys(std::size_t n) {
  char id[64];
  // The multiplication scatters the first group, so that neighbouring records do not sort next to
  // each other. The last group is `n` itself, which keeps the ids distinct even where the first
  // group repeats.
  std::snprintf(id, sizeof id, "{%08zX-4C2E-11D0-A1B2-%012zX}", n * 2654435761u % 0xFFFFFFFFu, n);
  const std::string key = std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\") + id;
  std::string out = key + "]\r\n@=\"Kestrel Fixture Object " + std::to_string(n) + "\"\r\n";
  out += "\"AppID\"=\"" + std::string(id) + "\"\r\n\r\n";
  out += key + "\\InprocServer32]\r\n";
  out += WrappedHex("@=hex(2):", Utf16Z("%SystemRoot%\\System32\\kestrel_fixture_" +
                                        std::to_string(n % 977) + ".dll"));
  out += "\"ThreadingModel\"=\"Both\"\r\n";
  // Pads to the eight digits of a dword: n = 27 gives dword:00000007.
  out += "\"Flags\"=dword:" + std::string(8 - std::to_string(n % 10).size(), '0') +
         std::to_string(n % 10) + "\r\n";
  std::vector<uint8_t> blob(24);
  // The cast keeps the low eight bits, so the bytes differ between records yet can be predicted
  // from `n`.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(n * 31 + i * 7);
  out += WrappedHex("\"Data\"=hex:", blob);
  out += WrappedHex("\"Names\"=hex(7):", Utf16Z("first\0second"));
  out += "\r\n";
  return out;
}

}  // namespace

void WriteRegistryExport(const std::string& path, ExportForm form, std::size_t bytes,
                         const std::string& head, const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  std::string piece;
  if (form == ExportForm::kVersion5Utf16) {
    piece = "\xFF\xFE";
    AppendEncoded(&piece, "Windows Registry Editor Version 5.00\r\n\r\n", form);
  } else {
    AppendEncoded(&piece, "REGEDIT4\r\n\r\n", form);
  }
  AppendEncoded(&piece, head, form);
  std::size_t written = 0;
  // `written` counts what has left the buffer and `piece` what is still in it, so their sum is the
  // file size so far. The last record may carry the file past `bytes`, and a `head` that already
  // reaches the limit leaves no room for generated keys.
  for (std::size_t n = 0; written + piece.size() < bytes; ++n) {
    AppendAscii(&piece, ClassIdKeys(n), form);
    if (piece.size() >= (1u << 20)) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      written += piece.size();
      piece.clear();
    }
  }
  // Added after the size check, so the tail is present whatever the size, and a test can look for
  // a key at the very end.
  AppendEncoded(&piece, tail, form);
  out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  // Stream errors stick, so this one check also catches a failed write from the loop.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-reg-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code is used because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string file = path_ + "/" + name;
  // Lets `name` hold subfolders, as in "kestrel/registry.reg".
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

void EnvGuard::Remember(const std::string& name) {
  for (const auto& entry : saved_) {
    // Only the first value seen is kept. After two calls of Set on one name, the destructor must
    // restore the value from before the first.
    if (entry.first == name) return;
  }
  const char* old = ::getenv(name.c_str());
  // An unset variable is stored as nullopt, apart from one set to an empty string, so each is
  // restored as it was.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void EnvGuard::Set(const std::string& name, const std::string& value) {
  Remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::Unset(const std::string& name) {
  Remember(name);
  ::unsetenv(name.c_str());
}

EnvGuard::~EnvGuard() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

std::string RegQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A backslash goes before each backslash and quote: C:\a becomes "C:\\a".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string NarrowAscii(std::u16string_view text) {
  std::string out;
  // Works by unit, so a character outside the basic plane shows as two question marks.
  for (char16_t u : text) out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return out;
}

std::vector<uint8_t> AsUtf8(const std::string& text, bool bom) {
  std::vector<uint8_t> out;
  out.reserve(text.size() + 3);
  if (bom) {
    for (uint8_t b : {0xEF, 0xBB, 0xBF}) out.push_back(b);
  }
  for (char ch : text) out.push_back(static_cast<uint8_t>(ch));
  return out;
}

std::vector<uint8_t> AsUtf16Le(const std::string& text) {
  std::vector<uint8_t> out = {0xFF, 0xFE};
  for (char32_t cp : CodePoints(text)) {
    auto unit = [&out](char32_t u) {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    };
    // Code points past U+FFFF become a surrogate pair. U+1F600 leaves 0xF600 after the
    // subtraction, which gives D83D and DE00, written as 3D D8 00 DE.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::vector<uint8_t> AsWindows1252(const std::string& text) {
  std::vector<uint8_t> out;
  for (char32_t cp : CodePoints(text)) {
    if (cp == 0x20AC) {
      out.push_back(0x80);
    } else if (cp < 0x100 && (cp < 0x80 || cp >= 0xA0)) {
      out.push_back(static_cast<uint8_t>(cp));
    } else {
      throw std::runtime_error("no Windows-1252 form in the test encoder");
    }
  }
  return out;
}

}  // namespace kestrel::testing
