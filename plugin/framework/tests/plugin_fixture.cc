// The test host.
#include "plugin_fixture.h"

#include <chrono>
#include <thread>

#include "packed_list.h"

namespace kestrel::testing {

// Drives the test plug-in through its exported functions and gathers what it sends back. SetUp
// opens the window before LoadLibrary, which needs the window's number for Plugin_Window; TearDown
// goes the other way, so the plug-in is closed before its window. The calls wrap their text in
// SysText and hand return codes back unchanged. Notifications reach the window's handler, which
// appends them to received_ under mutex_ and wakes WaitForNotifications.
std::u16string Request(const std::u16string& target, const std::u16string& returnVariable,
                       const Args& args) {
  // The return variable is packed even when empty, so arguments start at the second item: two
  // arguments make five items.
  std::vector<std::u16string> items{returnVariable};
  for (const auto& [name, value] : args) {
    items.push_back(name);
    items.push_back(value);
  }
  return target + u"," + host::Pack(items);
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else {
      // A unit needs seven bytes at most: backslash, u, four hex digits and the terminator. A
      // surrogate pair gives two escapes.
      char buffer[16];
      snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(u));
      out += buffer;
    }
  }
  return out;
}

void PluginFixture::SetUp() {
  std::string error;
  ASSERT_TRUE(window_.Open(
      [this](const host::Notification& n) {
        // The delay runs before the lock is taken, so a slow handler does not hold up readers of
        // received_.
        if (int delay = handlerDelayMicroseconds_.load()) {
          std::this_thread::sleep_for(std::chrono::microseconds(delay));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(Received{n.variable, n.text});
        arrived_.notify_all();
      },
      &error))
      << error;
  LoadLibrary();
}

void PluginFixture::TearDown() {
  UnloadLibrary();
  window_.Close();
}

void PluginFixture::LoadLibrary() {
  std::string error;
  ASSERT_TRUE(plugin_.Open(KESTREL_TEST_PLUGIN, &error)) << error;
  std::string digits = std::to_string(window_.WindowValue());
  ASSERT_EQ(Set(u"Plugin_Window", std::u16string(digits.begin(), digits.end())), 0);
}

void PluginFixture::UnloadLibrary() {
  // Lets a test unload the plug-in itself and TearDown still run afterwards.
  if (!plugin_.IsOpen()) return;
  // The unload itself stops the running commands and waits for them.
  plugin_.Close();
}

std::int32_t PluginFixture::Get(const std::u16string& key, std::u16string* value) {
  SysText slot;
  std::int32_t rc = plugin_.Exports().get(key.c_str(), slot.Slot());
  if (value != nullptr) *value = slot.Text();
  return rc;
}

std::int32_t PluginFixture::Set(const std::u16string& key, const std::u16string& value) {
  SysText v(value);
  return plugin_.Exports().set(key.c_str(), v.Get());
}

std::int32_t PluginFixture::Load(const std::u16string& alias) {
  return plugin_.Exports().onLoad(alias.c_str());
}

std::int32_t PluginFixture::Unload(const std::u16string& alias) {
  return plugin_.Exports().onUnload(alias.c_str());
}

std::int32_t PluginFixture::Dispatch(const std::u16string& request) {
  SysText r(request);
  return plugin_.Exports().dispatch(r.Get());
}

std::int32_t PluginFixture::DispatchSync(const std::u16string& request, std::u16string* reply) {
  SysText r(request);
  SysText slot;
  std::int32_t rc = plugin_.Exports().dispatchSync(r.Get(), slot.Slot());
  if (reply != nullptr) *reply = slot.Text();
  return rc;
}

std::vector<Received> PluginFixture::WaitForNotifications(std::size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The outcome of the wait is dropped: after a timeout the caller gets a shorter list and must
  // check its size.
  arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() >= count; });
  return received_;
}

std::vector<Received> PluginFixture::Notifications() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool PluginFixture::WaitIdle() {
  // Commands are read before messages: in the other order, a command could queue a message after
  // the message count was read and finish before its own count was.
  return WaitUntil(
      [&] { return Get(u"Plugin_Commands_Pending") == 0 && Get(u"Plugin_Messages_Pending") == 0; });
}

bool PluginFixture::WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The condition is tested before the deadline, so even a zero timeout checks it once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kestrel::testing
