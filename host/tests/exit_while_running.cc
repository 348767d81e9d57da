// Ends the process while commands of the plug-in run, without unloading the
// library first, as a host that calls exit() does. The system ends the
// plug-in's threads before the library's exit code runs; that code must then
// neither wait for them nor crash.
//   exit_while_running PLUGIN PORT   exits with 3 once a read of
//                                    http://127.0.0.1:PORT/stall... runs
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "packed_list.h"
#include "plugin_loader.h"
#include "sys_text.h"

namespace {

using kestrel::host::Pack;
using kestrel::host::PluginExports;
using kestrel::host::SysText;

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::strlen(text));
}

// A synchronous call without a return variable.
std::int32_t Call(const PluginExports& e, const std::u16string& target,
                  const std::vector<std::u16string>& pairs) {
  std::vector<std::u16string> items{u""};
  items.insert(items.end(), pairs.begin(), pairs.end());
  SysText request(target + u"," + Pack(items));
  SysText reply;
  return e.dispatchSync(request.Get(), reply.Slot());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exit_while_running PLUGIN PORT\n");
    return 2;
  }
  kestrel::host::LoadedPlugin plugin;
  std::string error;
  if (!plugin.Open(argv[1], &error)) {
    std::fprintf(stderr, "exit_while_running: %s\n", error.c_str());
    return 1;
  }
  const PluginExports& e = plugin.Exports();
  if (e.onLoad(u"web") != 0 || Call(e, u"web.host", {u"host", u"127.0.0.1"}) != 0 ||
      Call(e, u"web.port", {u"port", Ascii(argv[2])}) != 0 ||
      Call(e, u"web.resource", {u"resource", u"/stall?size=100000&stall_after=5000"}) != 0 ||
      Call(e, u"web.bufferSize", {u"size", u"1000"}) != 0 || Call(e, u"web.start", {}) != 0) {
    std::fprintf(stderr, "exit_while_running: the session could not be set up\n");
    return 1;
  }
  // The read stalls after its first bytes and keeps its worker; a second
  // session's read keeps another one.
  SysText read(u"web.read," + Pack({u"done"}));
  if (e.dispatch(read.Get()) != 0) return 1;
  Sleep(500);
  std::fflush(nullptr);
  ExitProcess(3);
}
