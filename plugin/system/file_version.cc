/*
 * Turns a path into version texts in two steps: ReadVersionInfo fills a VersionInfo from the file,
 * then VersionText and DescriptionText pick from it without touching the file again. The functions
 * that take a path run both steps for a single text, so a caller wanting both texts saves a read
 * by keeping the VersionInfo.
 */
#include "system/file_version.h"

#include <string>

#include "platform/fs/fs.h"

namespace kestrel {

bool ReadVersionInfo(const WideText& path, VersionInfo* info) {
  *info = VersionInfo{};
  const std::string systemPath =
      fs::ToSystemPath(path.Data(), static_cast<std::size_t>(path.Length()));
  if (systemPath.empty()) return false;
  return ReadFileVersionInfo(systemPath, info) == VersionStatus::kOk;
}

WideText VersionText(const VersionInfo& info) {
  if (!info.fixed) return WideText();
  const FixedFileInfo& fixed = *info.fixed;
  // The high half of each word comes first: a fileVersionMS of 0x000A0002 starts the text with
  // "0010.0002".
  return WideText::Formatted(u"%04u.%04u.%04u.%04u", unsigned(fixed.fileVersionMS >> 16),
                             unsigned(fixed.fileVersionMS & 0xFFFFu),
                             unsigned(fixed.fileVersionLS >> 16),
                             unsigned(fixed.fileVersionLS & 0xFFFFu));
}

WideText DescriptionText(const VersionInfo& info) {
  // front() needs at least one translation, hence this test.
  if (info.translations.empty()) return WideText();
  const std::u16string table = TranslationTableName(info.translations.front());
  const std::u16string* description = FindVersionString(info, table, u"FileDescription");
  return description ? WideText(description->data(), static_cast<int>(description->size()))
                     : WideText();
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
