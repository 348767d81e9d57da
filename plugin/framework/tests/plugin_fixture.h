// A test host: loads the test plug-in through dlopen, gives it a socket-pair
// window and collects the notifications it sends.
#ifndef KESTREL_FRAMEWORK_TESTS_PLUGIN_FIXTURE_H_
#define KESTREL_FRAMEWORK_TESTS_PLUGIN_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host_window.h"
#include "kestrel/plugin_api.h"
#include "plugin_loader.h"
#include "sys_text.h"

namespace kestrel::testing {

using Args = std::vector<std::pair<std::u16string, std::u16string>>;

// "alias.command," and the packed list of the return variable and arguments.
std::u16string Request(const std::u16string& target, const std::u16string& returnVariable,
                       const Args& args = {});

using host::SysText;

struct Received {
  std::u16string variable;
  std::u16string text;
};

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads (or reloads) the test plug-in and points it at the window.
  void LoadLibrary();
  void UnloadLibrary();

  std::int32_t Get(const std::u16string& key, std::u16string* value = nullptr);
  std::int32_t Set(const std::u16string& key, const std::u16string& value);
  std::int32_t Load(const std::u16string& alias);
  std::int32_t Unload(const std::u16string& alias);
  std::int32_t Dispatch(const std::u16string& request);
  std::int32_t DispatchSync(const std::u16string& request, std::u16string* reply = nullptr);

  // Waits (5 s at most) until `count` notifications have arrived; returns a
  // copy of all received so far.
  std::vector<Received> WaitForNotifications(std::size_t count);
  std::vector<Received> Notifications();
  // Waits (5 s at most) until no command runs and no notification is queued.
  bool WaitIdle();
  // Polls `condition` every millisecond for up to `milliseconds`.
  static bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000);

  template <typename F>
  F Hook(const char* name) {
    return reinterpret_cast<F>(plugin_.Symbol(name));
  }

  host::LoadedPlugin plugin_;
  host::HostWindow window_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Received> received_;
  // How long the host takes to handle each notification.
  std::atomic<int> handlerDelayMicroseconds_{0};
};

std::string Utf8(const std::u16string& text);

}  // namespace kestrel::testing

#endif  // KESTREL_FRAMEWORK_TESTS_PLUGIN_FIXTURE_H_
