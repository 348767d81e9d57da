// Test helpers: a temporary folder, environment variables restored on exit,
// and encoders that turn test text into the byte forms of a .reg file.
#ifndef KESTREL_PLATFORM_REGISTRY_TESTS_REGISTRY_TEST_ENV_H_
#define KESTREL_PLATFORM_REGISTRY_TESTS_REGISTRY_TEST_ENV_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::testing {

// A fresh folder below $TMPDIR, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

// Sets or unsets variables and puts the old values back when destroyed.
class EnvGuard {
 public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every proxy variable the registry layer reads.
inline const char* const kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                              "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

// `text` as a quoted .reg text value: \\ and " escaped.
std::string RegQuoted(const std::string& text);

// UTF-16 text with every unit outside ASCII shown as '?', for comparisons.
std::string NarrowAscii(std::u16string_view text);

// Byte forms of a .reg file. Text is given as UTF-8 source text.
std::vector<uint8_t> AsUtf8(const std::string& text, bool bom);
std::vector<uint8_t> AsUtf16Le(const std::string& text);      // with BOM
std::vector<uint8_t> AsWindows1252(const std::string& text);  // Latin-1 range and the euro sign

// A file like the registry editor's "Export all": the header, `head`, keys of
// the shapes a real export is made of (class ids with wrapped hex(2) paths,
// numbers, binary data, text lists) until the file holds about `bytes`, then
// `tail`. Written in pieces, so that a big file costs little memory.
enum class ExportForm {
  kVersion5Utf16,  // "Windows Registry Editor Version 5.00", UTF-16LE with BOM
  kRegedit4,       // "REGEDIT4", Windows-1252
};
void WriteRegistryExport(const std::string& path, ExportForm form, std::size_t bytes,
                         const std::string& head, const std::string& tail);

}  // namespace kestrel::testing

#endif  // KESTREL_PLATFORM_REGISTRY_TESTS_REGISTRY_TEST_ENV_H_
