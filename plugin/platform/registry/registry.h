// Read-only registry over a text file in the .reg export format.
//
// The plug-in asks the registry only a few questions (which program opens web
// pages, which proxy the user configured). On this platform the answers come
// from one file the user keeps, in the same format the registry editor exports:
//
//   KESTREL_REGISTRY_FILE                 when set and not empty
//   $XDG_CONFIG_HOME/kestrel/registry.reg when XDG_CONFIG_HOME is an absolute path
//   $HOME/.config/kestrel/registry.reg    otherwise
//
// A missing file is an empty registry. The file is read afresh by every
// RegistryOpenKey, so edits show up at the next query; an open RegistryKey is
// a snapshot of one key's values. Files of any size are read (a full export
// of a registry is often some hundred megabytes): each open streams the file
// once and keeps only the key it asks for.
//
// HKEY_CLASSES_ROOT is the merged view of the registry: a key below it shows
// the values of HKEY_CURRENT_USER\Software\Classes\<key> first, then those of
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes\<key>, then those of keys the file
// writes as HKEY_CLASSES_ROOT\<key>; it exists when any of the three does.
//
// Proxy presentation: the current user's "Internet Settings" key is
//   HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings
// When the file sets neither "ProxyEnable" nor "ProxyServer" there, and the
// proxy environment names an HTTP proxy (see proxy_env.h), that key shows
// "ProxyEnable" = dword 1 and "ProxyServer" = "host:port". If the file sets
// either of the two values, the file decides both. To switch a proxy from the
// environment off, write "ProxyEnable"=dword:00000000 into the file.
//
// A file that cannot be read or is not an export is reported once per process
// on stderr and then taken as empty: the environment's proxy still shows, and
// every other key answers the file's status (kRegistryIoFailed or
// kRegistryCorrupt).
//
// File format details are in reg_file.h.
#ifndef KESTREL_PLATFORM_REGISTRY_REGISTRY_H_
#define KESTREL_PLATFORM_REGISTRY_REGISTRY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Status codes carry the registry's own error numbers, so a caller that
// reports "the platform's error code" can pass them on unchanged.
inline constexpr int32_t kRegistryOk = 0;
inline constexpr int32_t kRegistryNotFound = 2;      // key or value does not exist
inline constexpr int32_t kRegistryBadArgument = 87;  // unknown root
inline constexpr int32_t kRegistryCorrupt = 1009;    // not a .reg export
inline constexpr int32_t kRegistryIoFailed = 1016;   // the file exists but cannot be read

// The current user's key of Internet settings (proxy values among them).
inline constexpr char16_t kInternetSettingsKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

enum class RegistryRoot {
  kClassesRoot,    // HKEY_CLASSES_ROOT
  kCurrentUser,    // HKEY_CURRENT_USER
  kLocalMachine,   // HKEY_LOCAL_MACHINE
  kUsers,          // HKEY_USERS
  kCurrentConfig,  // HKEY_CURRENT_CONFIG
};

// Value type numbers as the registry stores them (hex(N) in a .reg file is type N).
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegDwordBigEndian = 5;
inline constexpr uint32_t kRegMultiSz = 7;
inline constexpr uint32_t kRegQword = 11;

// How a value reads: as text (type 1 only), as a 32-bit number (type 4 with
// four bytes), or as anything else. Types 2 (expandable text) and 7 (text
// list) count as "other", exactly as a reader that accepts only plain text
// and numbers sees them.
enum class RegistryValueKind { kString, kDword, kOther };

struct RegistryValue {
  std::u16string name;  // as written in the file; empty for the default value (@)
  uint32_t type = kRegNone;
  RegistryValueKind kind = RegistryValueKind::kOther;
  std::u16string text;        // kString: the text up to its first NUL
  uint32_t dword = 0;         // kDword: the number
  std::vector<uint8_t> data;  // the stored bytes (text: UTF-16LE with a NUL unit)
};

// One opened key: a copy of its values taken when it was opened.
struct RegistryKey {
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::u16string path;
  std::vector<RegistryValue> values;
};

// The registry file this process reads now (empty when no location can be
// formed, e.g. neither KESTREL_REGISTRY_FILE nor HOME is set).
std::string RegistryFilePath();

// Opens `subkey` (backslash-separated, "" for the root itself) below `root`.
// A key exists when the file names it or one of its subkeys. Returns
// kRegistryOk and fills `key`, or an error status and leaves `key` empty.
int32_t RegistryOpenKey(RegistryRoot root, std::u16string_view subkey, RegistryKey* key);

// Looks up value `name` ("" for the default value) in an opened key, without
// regard to ASCII case. Returns kRegistryOk or kRegistryNotFound.
int32_t RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue* value);

// Open, query and close in one call.
int32_t RegistryReadValue(RegistryRoot root, std::u16string_view subkey, std::u16string_view name,
                          RegistryValue* value);

}  // namespace kestrel

#endif  // KESTREL_PLATFORM_REGISTRY_REGISTRY_H_
