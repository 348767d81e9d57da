// LoadLibraryW-based plug-in loading.
#include <windows.h>

#include "plugin_loader.h"

namespace kestrel::host {
namespace {

// Open widens the path, makes it absolute, loads the module and resolves the exports into a local
// table that is stored only when complete. Failures are reported through *error, with the system's
// own text when the load itself fails. Close frees the module and clears the table, and both Open
// and the destructor rely on it doing nothing without a handle.
std::wstring Widen(const std::string& text) {
  std::wstring out;
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // Also the way out for empty text, for which the conversion reports 0; Open then refuses the
  // empty result.
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the function allocates the text itself and stores its address in the
  // pointer, hence the cast and the LocalFree below.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out =
      n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  // System messages end with a line break, which would split the error line.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

template <typename F>
bool Resolve(HMODULE module, const char* name, F* out, std::string* error) {
  FARPROC symbol = GetProcAddress(module, name);
  if (symbol == nullptr) {
    if (error != nullptr) *error = std::string("the library does not export ") + name;
    return false;
  }
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(symbol));
  return true;
}

}  // namespace

bool LoadedPlugin::Open(const std::string& path, std::string* error) {
  Close();
  // The full path, so that the loader does not search for a bare name.
  const std::wstring wide = Widen(path);
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(wide.c_str(), sizeof full / sizeof full[0], full, nullptr);
  // The call returns 0 on failure and the size it needs when the buffer is too small, so a result
  // of 1040 (MAX_PATH * 4) or more means that full holds no usable path.
  if (wide.empty() || n == 0 || n >= sizeof full / sizeof full[0]) {
    if (error != nullptr) *error = "cannot load " + path + ": not a usable path";
    return false;
  }
  // With this flag and an absolute path, the DLLs the plug-in depends on are looked for in the
  // plug-in's directory instead of the host's.
  HMODULE module = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    if (error != nullptr) *error = "cannot load " + path + ": " + SystemMessage(GetLastError());
    return false;
  }
  // Set before the exports are resolved, because Close frees the module through handle_ when one
  // is missing.
  handle_ = module;
  PluginExports e;
  if (!Resolve(module, "OnLoad", &e.onLoad, error) ||
      !Resolve(module, "OnUnload", &e.onUnload, error) || !Resolve(module, "Get", &e.get, error) ||
      !Resolve(module, "Set", &e.set, error) || !Resolve(module, "Dispatch", &e.dispatch, error) ||
      !Resolve(module, "DispatchSync", &e.dispatchSync, error)) {
    Close();
    return false;
  }
  exports_ = e;
  return true;
}

void LoadedPlugin::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  exports_ = PluginExports{};
}

void* LoadedPlugin::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace kestrel::host
