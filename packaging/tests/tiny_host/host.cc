// A host as small as one can be, built against the installed headers only:
// loads the plug-in given as its argument and prints the result code and the
// answer of Get("Plugin_Name"), e.g. "0 HTTP".
#include <dlfcn.h>
#include <kestrel/plugin_api.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tiny_host PLUGIN\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "tiny_host: %s\n", dlerror());
    return 1;
  }
  auto get = reinterpret_cast<kestrel::GetFunction>(dlsym(lib, "Get"));
  if (get == nullptr) {
    std::fprintf(stderr, "tiny_host: no export Get in %s\n", argv[1]);
    return 1;
  }
  kestrel::SysString value = nullptr;
  const int code = get(u"Plugin_Name", &value);
  const std::string name(value, value + kestrel::SysStringLen(value));
  kestrel::SysFreeString(value);
  std::printf("%d %s\n", code, name.c_str());
  return 0;
}
