// Runs script steps against a loaded plug-in and prints what happens.
#ifndef KESTREL_HOST_RUNNER_H_
#define KESTREL_HOST_RUNNER_H_

#include <set>
#include <string>
#include <vector>

#include "host_window.h"
#include "plugin_loader.h"
#include "return_watch.h"
#include "script.h"

namespace kestrel::host {

class Runner {
 public:
  // `returns` must see every notification the window receives.
  Runner(LoadedPlugin& plugin, HostWindow& window, ReturnWatch& returns)
      : plugin_(plugin), window_(window), returns_(returns) {}

  // Points the plug-in at the window.
  void Connect();
  // Runs the steps in order, :repeat blocks as often as they say.
  void RunAll(const std::vector<Step>& steps);
  void Run(const Step& step);
  // Unloads the aliases the script left loaded (their commands are asked to
  // stop) and waits a little for running commands to end.
  void Finish();

 private:
  std::int32_t Get(const std::u16string& key, std::u16string* value);
  std::int32_t Set(const std::u16string& key, const std::u16string& value);
  void Call(const Step& step);
  // Waits until every asynchronous call has reported its return variable and
  // no command runs and nothing is queued; after calls without a return
  // variable also until the window has been quiet for a moment.
  bool WaitIdle(int milliseconds);

  LoadedPlugin& plugin_;
  HostWindow& window_;
  ReturnWatch& returns_;
  std::set<std::u16string> loaded_;
  // Asynchronous calls without a return variable since the last idle wait.
  int untracked_ = 0;
};

}  // namespace kestrel::host

#endif  // KESTREL_HOST_RUNNER_H_
