// A host that ends its process while commands still run, for the test of
// what the plug-in does at process exit. Usage: exit_helper PLUGIN MODE,
// MODE "wait" (a command that honours stop requests) or "block" (one that
// never returns, beside a "wait"). Prints each notification as NAME=TEXT.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host_window.h"
#include "packed_list.h"
#include "plugin_loader.h"

using kestrel::host::HostWindow;
using kestrel::host::LoadedPlugin;

namespace {

std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

kestrel::SysString Sys(const std::u16string& text) {
  return kestrel::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[2];
  // Both live until the process ends: exit() does not destroy them, so the
  // window still reads while the plug-in is finalised.
  auto* window = new HostWindow;
  auto* plugin = new LoadedPlugin;
  std::string error;
  if (!window->Open(
          [](const kestrel::host::Notification& n) {
            std::printf("%s=%s\n", Narrow(n.variable).c_str(), Narrow(n.text).c_str());
            std::fflush(stdout);
          },
          &error) ||
      !plugin->Open(argv[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto& e = plugin->Exports();
  std::u16string window16;
  for (char c : std::to_string(window->WindowValue())) window16 += static_cast<char16_t>(c);
  kestrel::SysString value = Sys(window16);
  e.set(u"Plugin_Window", value);
  kestrel::SysFreeString(value);
  e.onLoad(u"t");
  auto dispatch = [&](const std::u16string& command, const std::u16string& variable,
                      const std::u16string& ms) {
    kestrel::SysString request =
        Sys(u"t." + command + u"," + kestrel::host::Pack({variable, u"ms", ms}));
    e.dispatch(request);
    kestrel::SysFreeString(request);
  };
  int expected = 1;
  dispatch(u"wait", u"w", u"60000");
  if (mode == "block") {
    dispatch(u"block", u"b", u"");
    expected = 2;
  }
  for (int i = 0; i < 5000; ++i) {
    kestrel::SysString count = nullptr;
    if (e.get(u"Plugin_Commands_Pending", &count) == expected) {
      kestrel::SysFreeString(count);
      break;
    }
    kestrel::SysFreeString(count);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("exiting\n");
  std::fflush(stdout);
  std::exit(0);
}
