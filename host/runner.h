// Runs script steps against a loaded plug-in and prints what happens.
#ifndef KESTREL_HOST_RUNNER_H_
#define KESTREL_HOST_RUNNER_H_

#include <set>
#include <string>

#include "host_window.h"
#include "plugin_loader.h"
#include "script.h"

namespace kestrel::host {

class Runner {
 public:
  Runner(LoadedPlugin& plugin, HostWindow& window) : plugin_(plugin), window_(window) {}

  // Points the plug-in at the window.
  void Connect();
  void Run(const Step& step);
  // Unloads the aliases the script left loaded (their commands are asked to
  // stop) and waits a little for running commands to end.
  void Finish();

 private:
  std::int32_t Get(const std::u16string& key, std::u16string* value);
  std::int32_t Set(const std::u16string& key, const std::u16string& value);
  void Call(const Step& step);
  // Waits until no command runs, nothing is queued and the window is quiet.
  bool WaitIdle(int milliseconds);

  LoadedPlugin& plugin_;
  HostWindow& window_;
  std::set<std::u16string> loaded_;
};

}  // namespace kestrel::host

#endif  // KESTREL_HOST_RUNNER_H_
