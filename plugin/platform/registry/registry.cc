// The registry file's location, loading, and the key and value queries.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file/file.h"
#include "platform/registry/proxy_env.h"
#include "platform/registry/reg_file.h"

namespace kestrel {
namespace {

// Reads the whole file; a missing file gives an empty buffer and kRegistryOk.
int32_t ReadRegistryFile(const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (path.empty()) return kRegistryOk;
  file::File fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.IsOpen()) {
    return errno == ENOENT || errno == ENOTDIR ? kRegistryOk : kRegistryIoFailed;
  }
  struct stat info {};
  if (::fstat(fd.Descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return kRegistryIoFailed;
  if (static_cast<uint64_t>(info.st_size) > kRegistryFileLimit) return kRegistryCorrupt;
  // Read up to one byte past the limit so that a file growing meanwhile is caught.
  bytes->resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes->size()) {
      if (bytes->size() > kRegistryFileLimit) return kRegistryCorrupt;
      bytes->resize(std::min(bytes->size() * 2, kRegistryFileLimit + 1));
    }
    const ssize_t got = ::read(fd.Descriptor(), bytes->data() + filled, bytes->size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kRegistryIoFailed;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes->resize(filled);
  return filled > kRegistryFileLimit ? kRegistryCorrupt : kRegistryOk;
}

// Shows the environment's proxy where the file leaves the proxy values unset.
void PresentProxyEnvironment(RegFile* file) {
  const std::u16string id = RegKeyId(RegistryRoot::kCurrentUser, kInternetSettingsKey);
  auto it = file->keys.find(id);
  if (it != file->keys.end() &&
      (it->second.contains(u"PROXYENABLE") || it->second.contains(u"PROXYSERVER"))) {
    return;
  }
  const std::optional<std::string> server = EnvironmentProxyServer();
  if (!server) return;
  std::map<std::u16string, RegistryValue>& values = file->keys[id];

  RegistryValue enable;
  enable.name = u"ProxyEnable";
  enable.type = kRegDword;
  enable.kind = RegistryValueKind::kDword;
  enable.dword = 1;
  enable.data = {1, 0, 0, 0};
  values[u"PROXYENABLE"] = std::move(enable);

  RegistryValue text;
  text.name = u"ProxyServer";
  text.type = kRegSz;
  text.kind = RegistryValueKind::kString;
  text.text.assign(server->begin(), server->end());  // printable ASCII only
  for (char16_t ch : text.text) {
    text.data.push_back(static_cast<uint8_t>(ch));
    text.data.push_back(0);
  }
  text.data.push_back(0);
  text.data.push_back(0);
  values[u"PROXYSERVER"] = std::move(text);
}

int32_t LoadRegistry(RegFile* file) {
  std::vector<uint8_t> bytes;
  int32_t status = ReadRegistryFile(RegistryFilePath(), &bytes);
  if (status != kRegistryOk) return status;
  if (!bytes.empty()) {
    status = ParseRegFile(bytes, file);
    if (status != kRegistryOk) return status;
  }
  PresentProxyEnvironment(file);
  return kRegistryOk;
}

bool ValidRoot(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot:
    case RegistryRoot::kCurrentUser:
    case RegistryRoot::kLocalMachine:
    case RegistryRoot::kUsers:
    case RegistryRoot::kCurrentConfig:
      return true;
  }
  return false;
}

}  // namespace

std::string RegistryFilePath() {
  const char* explicit_path = std::getenv("KESTREL_REGISTRY_FILE");
  if (explicit_path != nullptr && *explicit_path != '\0') return explicit_path;
  // Relative XDG_CONFIG_HOME values are invalid and ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kestrel/registry.reg";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/kestrel/registry.reg";
  return {};
}

int32_t RegistryOpenKey(RegistryRoot root, std::u16string_view subkey, RegistryKey* key) {
  *key = RegistryKey{};
  if (!ValidRoot(root)) return kRegistryBadArgument;
  RegFile file;
  const int32_t status = LoadRegistry(&file);
  if (status != kRegistryOk) return status;
  if (!RegFileHasKey(file, root, subkey)) return kRegistryNotFound;
  key->root = root;
  key->path = subkey;
  if (const auto* values = RegFileKeyValues(file, root, subkey)) {
    key->values.reserve(values->size());
    for (const auto& entry : *values) key->values.push_back(entry.second);
  }
  return kRegistryOk;
}

int32_t RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue* value) {
  for (const RegistryValue& candidate : key.values) {
    if (RegEqualFold(candidate.name, name)) {
      *value = candidate;
      return kRegistryOk;
    }
  }
  *value = RegistryValue{};
  return kRegistryNotFound;
}

int32_t RegistryReadValue(RegistryRoot root, std::u16string_view subkey, std::u16string_view name,
                          RegistryValue* value) {
  RegistryKey key;
  const int32_t status = RegistryOpenKey(root, subkey, &key);
  if (status != kRegistryOk) {
    *value = RegistryValue{};
    return status;
  }
  return RegistryQueryValue(key, name, value);
}

}  // namespace kestrel
