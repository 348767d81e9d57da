// Files the tests write: a private temporary folder, registry files for the
// registry layer, and the PE fixtures of the version layer.
#ifndef KESTREL_COMMANDS_TESTS_TEST_FILES_H_
#define KESTREL_COMMANDS_TESTS_TEST_FILES_H_

#include <string>

namespace kestrel::commands::testing {

// A fresh folder below the system's temporary folder, removed with all its
// content when destroyed.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::string& path() const { return path_; }
  // Writes `content` to `relative` (parents created) and returns the full path.
  std::string Write(const std::string& relative, const std::string& content) const;
  // Copies the file at `source` to `relative` and returns the full path.
  std::string Copy(const std::string& source, const std::string& relative) const;

 private:
  std::string path_;
};

// Points the registry layer at a file for the life of the object and clears
// the proxy environment, which the layer would otherwise present; restores
// both afterwards.
class RegistryScope {
 public:
  explicit RegistryScope(const std::string& file);
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;
  ~RegistryScope();
};

// A registry file: the version 5 header, a blank line and `body`.
std::string RegistryFile(const std::string& body);

// Path of a PE fixture of the version layer ("tiny_version.exe", ...).
std::string PeFixture(const std::string& name);

}  // namespace kestrel::commands::testing

#endif  // KESTREL_COMMANDS_TESTS_TEST_FILES_H_
