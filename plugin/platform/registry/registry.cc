// The registry file's location, the scan for the asked keys, the merged view
// of HKEY_CLASSES_ROOT, and the key and value queries.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file/file.h"
#include "platform/registry/proxy_env.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/reg_lines.h"

namespace kestrel {
namespace {

// The file's own keys behind HKEY_CLASSES_ROOT, in the order they win: the
// user's classes, the machine's, then keys written as HKEY_CLASSES_ROOT (as a
// full export holds them besides the other two).
constexpr char16_t kUserClasses[] = u"Software\\Classes";
constexpr char16_t kMachineClasses[] = u"SOFTWARE\\Classes";

// "" and "\\" name the root itself.
bool IsRoot(std::u16string_view subkey) {
  return subkey.find_first_not_of(u'\\') == std::u16string_view::npos;
}

std::vector<RegWantedKey> WantedKeys(RegistryRoot root, std::u16string_view subkey) {
  // A root exists anyway, so the names below it need not be kept.
  const bool subkeys = !IsRoot(subkey);
  if (root != RegistryRoot::kClassesRoot) return {{RegKeyId(root, subkey), subkeys}};
  auto below = [subkey](std::u16string_view classes) {
    std::u16string path(classes);
    if (!subkey.empty()) path.append(u"\\").append(subkey);
    return path;
  };
  return {{RegKeyId(RegistryRoot::kCurrentUser, below(kUserClasses)), subkeys},
          {RegKeyId(RegistryRoot::kLocalMachine, below(kMachineClasses)), subkeys},
          {RegKeyId(RegistryRoot::kClassesRoot, subkey), subkeys}};
}

// What went wrong with the file, for the one report on stderr.
struct FileProblem {
  int32_t status = kRegistryOk;
  int error = 0;  // errno of a failed open, stat or read
};

// Reads the wanted keys of the file at `path`. A missing or empty file is an
// empty registry.
FileProblem ScanRegistryFile(const std::string& path, const std::vector<RegWantedKey>& wanted,
                             RegFile* file) {
  file->keys.clear();
  if (path.empty()) return {};
  file::File fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.IsOpen()) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {kRegistryIoFailed, errno};
  }
  struct stat info {};
  if (::fstat(fd.Descriptor(), &info) != 0) return {kRegistryIoFailed, errno};
  // A folder, a pipe or a device is no export; reading a pipe could also block.
  if (!S_ISREG(info.st_mode)) return {kRegistryIoFailed, S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP};
  if (info.st_size == 0) return {};
  reg_detail::RegLineReader reader(fd.Descriptor());
  const int32_t status = ParseRegLines(&reader, &wanted, file);
  return {status, reader.read_error()};
}

// Tells once per process that the registry file is not used, and why.
void ReportUnusableFile(const std::string& path, const FileProblem& problem) {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  if (problem.status == kRegistryCorrupt) {
    std::fprintf(stderr,
                 "kestrel: the registry file \"%s\" is not a registry export (its first "
                 "line must be \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"); it is "
                 "ignored, and only the proxy environment variables are used. Export the keys "
                 "again with the registry editor, or set KESTREL_REGISTRY_FILE to another "
                 "file.\n",
                 path.c_str());
  } else if (problem.error == ENOTSUP) {
    std::fprintf(stderr,
                 "kestrel: the registry file \"%s\" is not a regular file; it is ignored, "
                 "and only the proxy environment variables are used. Point "
                 "KESTREL_REGISTRY_FILE at a registry export.\n",
                 path.c_str());
  } else {
    std::fprintf(stderr,
                 "kestrel: the registry file \"%s\" cannot be read (%s); it is ignored, "
                 "and only the proxy environment variables are used. Make it a readable file, "
                 "or set KESTREL_REGISTRY_FILE to another file.\n",
                 path.c_str(), std::strerror(problem.error != 0 ? problem.error : EIO));
  }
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
  const std::vector<RegWantedKey> wanted = WantedKeys(root, subkey);
  const std::string path = RegistryFilePath();
  RegFile file;
  const FileProblem problem = ScanRegistryFile(path, wanted, &file);
  if (problem.status != kRegistryOk) {
    // An unusable file is an empty registry, so that the environment's
    // proxy still shows; other keys answer the file's status.
    ReportUnusableFile(path, problem);
    file.keys.clear();
  }
  PresentProxyEnvironment(&file);

  // The roots of an unusable file exist only through the environment's key.
  bool exists = problem.status == kRegistryOk && IsRoot(subkey);
  for (const RegWantedKey& w : wanted) exists = exists || RegFileHasId(file, w.id);
  if (!exists) return problem.status != kRegistryOk ? problem.status : kRegistryNotFound;

  // Values of the merged view: the first key that holds a name wins.
  std::map<std::u16string, RegistryValue> merged;
  for (const RegWantedKey& w : wanted) {
    auto it = file.keys.find(w.id);
    if (it == file.keys.end()) continue;
    for (auto& [name, value] : it->second) merged.try_emplace(name, std::move(value));
  }
  key->root = root;
  key->path = subkey;
  key->values.reserve(merged.size());
  for (auto& entry : merged) key->values.push_back(std::move(entry.second));
  return kRegistryOk;
}

}  // namespace kestrel
