// Feeds arbitrary bytes to the PE version reader and uses what it returns.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/version/version_info.h"

// Input that the reader rejects ends the run normally, while accepted input must pass the checks
// below, which trap so that the fuzzer reports a broken one as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrel::VersionInfo info;
  if (kestrel::ReadPeVersionInfo(std::span<const uint8_t>(data, size), &info) !=
      kestrel::VersionStatus::kOk) {
    return 0;
  }
  if (info.fixed && info.fixed->signature != kestrel::kFixedFileInfoSignature) __builtin_trap();
  for (const kestrel::VersionTranslation& t : info.translations) {
    const std::u16string* text =
        kestrel::FindVersionString(info, kestrel::TranslationTableName(t), u"FileDescription");
    // Finding no string is accepted; the limit counts UTF-16 units, so 0x8000 of them pass and
    // 0x8001 trap.
    if (text != nullptr && text->size() > 0x8000) __builtin_trap();
  }
  return 0;
}
