// Parser for registry export files, read line by line from memory or from a
// file of any size (see reg_lines.h).
//
// Accepted forms:
//   - "REGEDIT4" files: 8-bit text in Windows-1252.
//   - "Windows Registry Editor Version 5.00" files: UTF-16LE with its BOM,
//     UTF-8 with a BOM, or UTF-8 without one.
// The header must be the first non-blank line (compared without regard to
// case and surrounding blanks); anything else makes the whole file corrupt.
//
// Lines after the header:
//   [ROOT\path]        opens a key; ROOT is a full root name (HKEY_CURRENT_USER)
//                      or its short form (HKCU). An unknown root ignores the
//                      key's values.
//   [-ROOT\path]       deletes that key and its subkeys read so far.
//   "name"="text"      a text value; \\ and \" are the escapes, any other
//                      backslash stays as written.
//   @=...              the key's default value (same as the name "").
//   "name"=dword:1a2b  a 32-bit number, one to eight hexadecimal digits.
//   "name"=hex:01,02   binary bytes (type 3); hex(N): gives type N (N in hex).
//                      A line ending in a backslash continues on the next
//                      (a key line there ends the value instead).
//   "name"=-           deletes the value.
//   ; comment          ignored, as are blank lines.
// Later lines override earlier ones. Malformed lines are skipped, so one typo
// does not hide the rest of the file. hex(1) data is text (UTF-16LE in a
// version 5 file, Windows-1252 in a REGEDIT4 file); hex(4) with four bytes is a
// number; every other hex(N), hex(2) and hex(7) included, is neither.
#ifndef KESTREL_PLATFORM_REGISTRY_REG_FILE_H_
#define KESTREL_PLATFORM_REGISTRY_REG_FILE_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_lines.h"
#include "platform/registry/registry.h"

namespace kestrel {

// Keys are stored under their folded full path ("HKEY_CURRENT_USER\SOFTWARE\X"),
// values under their folded name; folding upper-cases the ASCII letters only.
struct RegFile {
  std::map<std::u16string, std::map<std::u16string, RegistryValue>> keys;
};

// A key that a parse keeps: its values and, with `subkeys`, the names of its
// subkeys, which make it exist (their values are not kept).
struct RegWantedKey {
  std::u16string id;  // folded full path, see RegKeyId
  bool subkeys = true;
};

// Parses the lines of `reader`, keeping only the `wanted` keys, or every key
// when `wanted` is null. Returns kRegistryOk, kRegistryCorrupt (the header is
// missing) or kRegistryIoFailed (a read failed); on failure `file` is empty.
int32_t ParseRegLines(reg_detail::RegLineReader* reader, const std::vector<RegWantedKey>* wanted,
                      RegFile* file);

// Parses a whole export in memory, keeping every key.
int32_t ParseRegFile(std::span<const uint8_t> bytes, RegFile* file);

// The folded full path under which `subkey` of `root` is stored.
std::u16string RegKeyId(RegistryRoot root, std::u16string_view subkey);

// ASCII upper-casing used for every name comparison.
std::u16string RegFold(std::u16string_view text);
// Whether two names are equal under that folding, without a folded copy.
bool RegEqualFold(std::u16string_view a, std::u16string_view b);

// True when the key or any of its subkeys is in the file (a root always exists).
bool RegFileHasKey(const RegFile& file, RegistryRoot root, std::u16string_view subkey);
// The same for a folded full path (a root is not special here).
bool RegFileHasId(const RegFile& file, const std::u16string& id);

// The key's value map, or null when the file sets no value in it.
const std::map<std::u16string, RegistryValue>* RegFileKeyValues(const RegFile& file,
                                                                RegistryRoot root,
                                                                std::u16string_view subkey);

}  // namespace kestrel

#endif  // KESTREL_PLATFORM_REGISTRY_REG_FILE_H_
