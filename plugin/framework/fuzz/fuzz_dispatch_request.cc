// Fuzzes the request text of Dispatch and DispatchSync, in process: the
// framework is linked in with the catalogue of fuzz_catalogue.cc. The input
// bytes are the UTF-16LE units of the request.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrel/plugin_api.h"

namespace {

bool Prepare() {
  OnLoad(u"web");
  OnLoad(u"W");
  // A moniker table for the filespec argument.
  const char16_t monikers[] = u"00000000040000000001w0000000004/tmp0000000000000000000003B:\\";
  kestrel::SysString value = kestrel::SysAllocString(monikers);
  Set(u"Plugin_Moniker", value);
  kestrel::SysFreeString(value);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  std::vector<char16_t> units(size / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  kestrel::SysString request =
      kestrel::SysAllocStringLen(units.data(), static_cast<std::uint32_t>(units.size()));
  kestrel::SysString reply = kestrel::SysAllocString(u"old");
  DispatchSync(request, &reply);
  // Notifications go to window 0 and are dropped; the worker still runs.
  if (size % 3 == 0) Dispatch(request);
  kestrel::SysFreeString(reply);
  kestrel::SysFreeString(request);
  return 0;
}
