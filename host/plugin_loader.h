// Loading a plug-in library and resolving its six exports.
#ifndef KESTREL_HOST_PLUGIN_LOADER_H_
#define KESTREL_HOST_PLUGIN_LOADER_H_

#include <string>

#include "kestrel/plugin_api.h"

namespace kestrel::host {

struct PluginExports {
  OnLoadFunction onLoad = nullptr;
  OnUnloadFunction onUnload = nullptr;
  GetFunction get = nullptr;
  SetFunction set = nullptr;
  DispatchFunction dispatch = nullptr;
  DispatchSyncFunction dispatchSync = nullptr;
};

class LoadedPlugin {
 public:
  LoadedPlugin() = default;
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;
  ~LoadedPlugin() { Close(); }

  // Loads the library at `path` and resolves the six exports. On failure
  // returns false and describes the problem in *error.
  bool Open(const std::string& path, std::string* error);
  // Unloads the library (the plug-in then finishes its queued notifications).
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  const PluginExports& Exports() const { return exports_; }
  // Any other symbol (null when absent), for test hooks of test plug-ins.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  PluginExports exports_;
};

}  // namespace kestrel::host

#endif  // KESTREL_HOST_PLUGIN_LOADER_H_
