// A small host for the tests: builds request texts, calls the plug-in's
// exports and unpacks the replies. Works on the exports of a loaded libHTTP.so
// or on the exports linked into the test itself.
#ifndef KESTREL_COMMANDS_TESTS_PLUGIN_CLIENT_H_
#define KESTREL_COMMANDS_TESTS_PLUGIN_CLIENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/plugin_api.h"

namespace kestrel::commands::testing {

struct Exports {
  OnLoadFunction onLoad = nullptr;
  OnUnloadFunction onUnload = nullptr;
  GetFunction get = nullptr;
  SetFunction set = nullptr;
  DispatchFunction dispatch = nullptr;
  DispatchSyncFunction dispatchSync = nullptr;
};

// The plug-in library loaded with dlopen; unloaded when destroyed.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  const Exports& exports() const { return exports_; }

 private:
  void* handle_ = nullptr;
  Exports exports_;
  std::string error_;
};

using Argument = std::pair<std::u16string, std::u16string>;
using Reply = std::vector<std::pair<std::u16string, std::u16string>>;

// The packed-list layout: ten-digit count, then per item a ten-digit length
// and the units.
std::u16string Pack(const std::vector<std::u16string>& items);
// Reads a packed list; nothing when it is malformed.
std::optional<std::vector<std::u16string>> Unpack(const std::u16string& packed);

class PluginClient {
 public:
  explicit PluginClient(const Exports& exports) : exports_(exports) {}

  std::int32_t Load(const std::u16string& alias);
  std::int32_t Unload(const std::u16string& alias);
  // The text a Get answers; `result` receives its result code.
  std::u16string Get(const std::u16string& key, std::int32_t* result = nullptr);
  // Runs "alias.command" through DispatchSync with the named arguments;
  // `reply` receives the reply's pairs.
  std::int32_t CallSync(const std::u16string& alias, const std::u16string& command,
                        const std::vector<Argument>& arguments, Reply* reply = nullptr);
  // The text reported to `variable` in a reply, or nothing.
  static std::optional<std::u16string> Find(const Reply& reply, const std::u16string& variable);

 private:
  Exports exports_;
};

}  // namespace kestrel::commands::testing

#endif  // KESTREL_COMMANDS_TESTS_PLUGIN_CLIENT_H_
