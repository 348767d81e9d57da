// An owned system string, for code that calls the plug-in's exports.
#ifndef KESTREL_HOST_SYS_TEXT_H_
#define KESTREL_HOST_SYS_TEXT_H_

#include <cstdint>
#include <string>

#include "kestrel/sys_string.h"

namespace kestrel::host {

// Holds one system string and frees it when the object goes, so copying is off: two owners would
// free the same string twice.
class SysText {
 public:
  SysText() = default;
  explicit SysText(const std::u16string& text)
      : s_(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
  ~SysText() { SysFreeString(s_); }
  SysText(const SysText&) = delete;
  SysText& operator=(const SysText&) = delete;
  SysString* Slot() { return &s_; }
  SysString Get() const { return s_; }
  // Passes the length along, so embedded null characters are kept; a null string gives empty text.
  std::u16string Text() const { return s_ ? std::u16string(s_, SysStringLen(s_)) : u""; }

 private:
  SysString s_ = nullptr;
};

}  // namespace kestrel::host

#endif  // KESTREL_HOST_SYS_TEXT_H_
