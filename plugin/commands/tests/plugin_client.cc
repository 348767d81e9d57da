#include "plugin_client.h"

#include <dlfcn.h>

#include <cstdio>

#include "kestrel/sys_string.h"

namespace kestrel::commands::testing {
namespace {

std::u16string Digits10(std::size_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010zu", n);
  std::u16string out;
  for (const char* p = digits; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

bool ReadDigits10(const std::u16string& s, std::size_t at, std::size_t* n) {
  if (at + 10 > s.size()) return false;
  std::size_t value = 0;
  for (std::size_t i = at; i < at + 10; ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    value = value * 10 + static_cast<std::size_t>(s[i] - u'0');
  }
  *n = value;
  return true;
}

// A system string the callee may read (and a slot value it may free).
struct SysText {
  explicit SysText(const std::u16string& text)
      : value(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
  SysText(const SysText&) = delete;
  SysText& operator=(const SysText&) = delete;
  ~SysText() { SysFreeString(value); }
  SysString value;
};

std::u16string TakeSlot(SysString* slot) {
  std::u16string out;
  if (*slot != nullptr) out.assign(*slot, SysStringLen(*slot));
  SysFreeString(*slot);
  *slot = nullptr;
  return out;
}

template <typename F>
F Resolve(void* handle, const char* name, std::string* error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) *error += std::string("missing export ") + name + "; ";
  return reinterpret_cast<F>(symbol);
}

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message ? message : "dlopen failed";
    return;
  }
  exports_.onLoad = Resolve<OnLoadFunction>(handle_, "OnLoad", &error_);
  exports_.onUnload = Resolve<OnUnloadFunction>(handle_, "OnUnload", &error_);
  exports_.get = Resolve<GetFunction>(handle_, "Get", &error_);
  exports_.set = Resolve<SetFunction>(handle_, "Set", &error_);
  exports_.dispatch = Resolve<DispatchFunction>(handle_, "Dispatch", &error_);
  exports_.dispatchSync = Resolve<DispatchSyncFunction>(handle_, "DispatchSync", &error_);
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::u16string Pack(const std::vector<std::u16string>& items) {
  std::u16string out = Digits10(items.size());
  for (const std::u16string& item : items) out += Digits10(item.size()) + item;
  return out;
}

std::optional<std::vector<std::u16string>> Unpack(const std::u16string& packed) {
  std::size_t count = 0;
  if (!ReadDigits10(packed, 0, &count)) return std::nullopt;
  std::vector<std::u16string> items;
  std::size_t at = 10;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    if (!ReadDigits10(packed, at, &length) || at + 10 + length > packed.size()) {
      return std::nullopt;
    }
    items.push_back(packed.substr(at + 10, length));
    at += 10 + length;
  }
  if (at != packed.size()) return std::nullopt;
  return items;
}

std::int32_t PluginClient::Load(const std::u16string& alias) {
  return exports_.onLoad(alias.c_str());
}

std::int32_t PluginClient::Unload(const std::u16string& alias) {
  return exports_.onUnload(alias.c_str());
}

std::u16string PluginClient::Get(const std::u16string& key, std::int32_t* result) {
  SysString slot = nullptr;
  const std::int32_t code = exports_.get(key.c_str(), &slot);
  if (result != nullptr) *result = code;
  return TakeSlot(&slot);
}

std::int32_t PluginClient::CallSync(const std::u16string& alias, const std::u16string& command,
                                    const std::vector<Argument>& arguments, Reply* reply) {
  std::vector<std::u16string> items{u""};
  for (const Argument& a : arguments) {
    items.push_back(a.first);
    items.push_back(a.second);
  }
  const SysText request(alias + u"." + command + u"," + Pack(items));
  SysString slot = nullptr;
  const std::int32_t code = exports_.dispatchSync(request.value, &slot);
  const std::u16string text = TakeSlot(&slot);
  if (reply != nullptr) {
    reply->clear();
    if (auto list = Unpack(text)) {
      for (std::size_t i = 0; i + 1 < list->size(); i += 2) {
        reply->emplace_back((*list)[i], (*list)[i + 1]);
      }
    }
  }
  return code;
}

std::optional<std::u16string> PluginClient::Find(const Reply& reply,
                                                 const std::u16string& variable) {
  for (const auto& [name, value] : reply) {
    if (name == variable) return value;
  }
  return std::nullopt;
}

}  // namespace kestrel::commands::testing
