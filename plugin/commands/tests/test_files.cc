#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace kestrel::commands::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScopedVariables[] = {
    "KESTREL_REGISTRY_FILE", "http_proxy", "HTTP_PROXY", "https_proxy",
    "HTTPS_PROXY",           "all_proxy",  "ALL_PROXY"};

std::map<std::string, std::optional<std::string>>& Saved() {
  static std::map<std::string, std::optional<std::string>> saved;
  return saved;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "kestrel-commands-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& relative, const std::string& content) const {
  const fs::path full = fs::path(path_) / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out << content;
  EXPECT_TRUE(out.good()) << "cannot write " << full;
  return full.string();
}

std::string TempFolder::Copy(const std::string& source, const std::string& relative) const {
  const fs::path full = fs::path(path_) / relative;
  fs::create_directories(full.parent_path());
  fs::copy_file(source, full, fs::copy_options::overwrite_existing);
  return full.string();
}

RegistryScope::RegistryScope(const std::string& file) {
  for (const char* name : kScopedVariables) {
    const char* value = std::getenv(name);
    Saved()[name] = value ? std::optional<std::string>(value) : std::nullopt;
    unsetenv(name);
  }
  setenv("KESTREL_REGISTRY_FILE", file.c_str(), 1);
}

RegistryScope::~RegistryScope() {
  for (const auto& [name, value] : Saved()) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  Saved().clear();
}

std::string RegistryFile(const std::string& body) {
  return "Windows Registry Editor Version 5.00\r\n\r\n" + body;
}

std::string PeFixture(const std::string& name) {
  return std::string(KESTREL_PE_FIXTURES) + "/" + name;
}

}  // namespace kestrel::commands::testing
