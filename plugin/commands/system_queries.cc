#include "commands/system_queries.h"

#include <string>
#include <string_view>

#include "platform/fs/fs.h"
#include "platform/version/version_info.h"
#include "support/file_tests.h"

namespace kestrel {
namespace {

// A text up to its first NUL, as the registry layer takes names.
std::u16string_view CString(const WideText& text) {
  return std::u16string_view(text.Data());
}

WideText FromUnits(const std::u16string& units) {
  return WideText(units.data(), static_cast<int>(units.size()));
}

bool ReadVersionInfo(const WideText& path, VersionInfo* info) {
  const std::string systemPath =
      fs::ToSystemPath(path.Data(), static_cast<std::size_t>(path.Length()));
  if (systemPath.empty()) return false;
  return ReadFileVersionInfo(systemPath, info) == VersionStatus::kOk;
}

// "MMMM.mmmm.pppp.bbbb" from the fixed part, or empty without one.
WideText VersionText(const VersionInfo& info) {
  if (!info.fixed) return WideText();
  const FixedFileInfo& fixed = *info.fixed;
  return WideText::Formatted(u"%04u.%04u.%04u.%04u", unsigned(fixed.fileVersionMS >> 16),
                             unsigned(fixed.fileVersionMS & 0xFFFFu),
                             unsigned(fixed.fileVersionLS >> 16),
                             unsigned(fixed.fileVersionLS & 0xFFFFu));
}

// The FileDescription string of the first translation, or empty.
WideText DescriptionText(const VersionInfo& info) {
  if (info.translations.empty()) return WideText();
  const std::u16string table = TranslationTableName(info.translations.front());
  const std::u16string* description = FindVersionString(info, table, u"FileDescription");
  return description ? FromUnits(*description) : WideText();
}

}  // namespace

std::int32_t ReadRegistryValue(RegistryRoot root, const WideText& subkey, const WideText& valueName,
                               WideText* text, RegistryValueKind* kind) {
  text->Clear();
  if (kind != nullptr) *kind = RegistryValueKind::kOther;
  RegistryKey key;
  const std::int32_t opened = RegistryOpenKey(root, CString(subkey), &key);
  if (opened != kRegistryOk) return opened;
  RegistryValue value;
  const std::int32_t status = RegistryQueryValue(key, CString(valueName), &value);
  if (status != kRegistryOk) return status;
  if (kind != nullptr) *kind = value.kind;
  switch (value.kind) {
    case RegistryValueKind::kString:
      // The layer hands text values over as UTF-16 already; they are kept as
      // they are rather than narrowed to the ANSI code page, so that paths
      // with characters outside it still name their file.
      *text = FromUnits(value.text);
      break;
    case RegistryValueKind::kDword:
      text->Format(u"%d", static_cast<int>(static_cast<std::int32_t>(value.dword)));
      break;
    case RegistryValueKind::kOther:
      break;
  }
  return status;
}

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
  // from the end until it names an existing file.
  path.Replace(u"\"", u"");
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

WideText FileVersionText(const WideText& path) {
  VersionInfo info;
  return ReadVersionInfo(path, &info) ? VersionText(info) : WideText();
}

WideText FileDescriptionText(const WideText& path) {
  VersionInfo info;
  return ReadVersionInfo(path, &info) ? DescriptionText(info) : WideText();
}

}  // namespace kestrel
