// dlopen-based plug-in loading.
#include "plugin_loader.h"

#include <dlfcn.h>

namespace kestrel::host {
namespace {

// Open loads the library, looks up each export by name in a local table and stores that table only
// once it is complete. If one is missing, Close unloads the library again, so a failed Open leaves
// no handle and no function pointers behind.
template <typename F>
bool Resolve(void* handle, const char* name, F* out, std::string* error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    if (error != nullptr) *error = std::string("the library does not export ") + name;
    return false;
  }
  *out = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

bool LoadedPlugin::Open(const std::string& path, std::string* error) {
  Close();
  // A bare file name would be searched on the library path; make it relative.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
  // keeps the plug-in's symbols from satisfying libraries loaded later.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    if (error != nullptr) {
      // dlerror clears the message it returns, so it is called once and the result kept.
      const char* why = dlerror();
      *error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
    }
    return false;
  }
  PluginExports e;
  // The chain stops at the first missing export, which is the one *error names.
  if (!Resolve(handle_, "OnLoad", &e.onLoad, error) ||
      !Resolve(handle_, "OnUnload", &e.onUnload, error) ||
      !Resolve(handle_, "Get", &e.get, error) || !Resolve(handle_, "Set", &e.set, error) ||
      !Resolve(handle_, "Dispatch", &e.dispatch, error) ||
      !Resolve(handle_, "DispatchSync", &e.dispatchSync, error)) {
    Close();
    return false;
  }
  exports_ = e;
  return true;
}

void LoadedPlugin::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  // The old pointers lead into the unloaded library, so they are reset with the handle.
  exports_ = PluginExports{};
}

void* LoadedPlugin::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace kestrel::host
