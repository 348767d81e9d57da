#include "core/data_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tapewell {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

DataFileResult Fail(std::string error) {
  DataFileResult r;
  r.error = std::move(error);
  return r;
}

std::string SystemError(int code) {
  return std::strerror(code);
}

}  // namespace

DataFileResult ReadDataFile(const std::string& path) {
  const std::string name = "reload file \"" + path + "\"";
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return Fail("Cannot open the " + name + ": " + SystemError(errno) +
                ". Write the new recorder parameters into it, then request the reload again.");
  }
  unsigned char header[4];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
    const int code = std::ferror(file.get()) ? errno : 0;
    return Fail("The " + name + " is too short for its 4-byte length field" +
                (code ? " (" + SystemError(code) + ")" : std::string()) +
                "; it was left in place. Rewrite it and request the reload again.");
  }
  const auto raw =
      static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
      static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  const auto length = static_cast<std::int32_t>(raw);

  DataFileResult result;
  if (length > 0) {
    // Check the size before allocating, so a wild length costs nothing.
    long here = std::ftell(file.get());
    if (here < 0 || std::fseek(file.get(), 0, SEEK_END) != 0) {
      return Fail("Cannot read the " + name + ": " + SystemError(errno) +
                  "; it was left in place.");
    }
    const long end = std::ftell(file.get());
    if (end < 0 || std::fseek(file.get(), here, SEEK_SET) != 0) {
      return Fail("Cannot read the " + name + ": " + SystemError(errno) +
                  "; it was left in place.");
    }
    if (end - here < length) {
      return Fail("The " + name + " holds " + std::to_string(end - here) +
                  " bytes of parameters but its length field says " + std::to_string(length) +
                  "; it was left in place. Rewrite it and request the reload again.");
    }
    result.params.resize(static_cast<std::size_t>(length));
    if (std::fread(result.params.data(), 1, result.params.size(), file.get()) !=
        result.params.size()) {
      return Fail("Cannot read the " + name + "; it was left in place.");
    }
  }
  file.reset();
  result.ok = true;
  if (std::remove(path.c_str()) != 0) {
    result.error = "The new recorder parameters were taken, but the " + name +
                   " could not be deleted: " + SystemError(errno) +
                   ". Delete it by hand so that it is not read again.";
  }
  return result;
}

}  // namespace tapewell
