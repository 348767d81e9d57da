// libHTTP.so exports exactly its six functions.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Names of the defined global and weak symbols of an ELF64 file's dynamic
// symbol table.
std::vector<std::string> ExportedSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  // A file that cannot be read leaves the vector empty, so the result is an empty list and the
  // comparison fails.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  auto section = [&](std::size_t i) {
    Elf64_Shdr s;
    // Copied out instead of cast, since an offset in the byte buffer need not be aligned for the
    // structure.
    std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr dynsym = section(i);
    if (dynsym.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the index of the section holding its names.
    Elf64_Shdr strings = section(dynsym.sh_link);
    for (std::size_t k = 0; k < dynsym.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + dynsym.sh_offset + k * sizeof(Elf64_Sym), sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      // Undefined entries are imports, and local ones are invisible to other modules.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      names.emplace_back(file.data() + strings.sh_offset + symbol.st_name);
    }
  }
  // Table order is not fixed, so sorting makes the comparison with the alphabetical list stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PluginSymbolsTest, ExportsExactlyTheSixFunctions) {
  EXPECT_EQ(
      ExportedSymbols(KESTREL_PLUGIN),
      (std::vector<std::string>{"Dispatch", "DispatchSync", "Get", "OnLoad", "OnUnload", "Set"}));
}

}  // namespace
