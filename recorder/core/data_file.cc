/*
 * Takes new recorder parameters out of a length-prefixed file and then removes it, so that they
 * are not applied twice. Opening, the length field, the size check and the parameter bytes follow
 * in that order, and the first step that fails returns through Fail. Deletion comes last, so a
 * failed read loses nothing.
 */
#include "core/data_file.h"

#include <cstdint>
#include <memory>

#include "platform/input_file.h"
#include "platform/system_error.h"

namespace tapewell {
namespace {

DataFileResult Fail(std::string error) {
  DataFileResult r;
  r.error = std::move(error);
  return r;
}

}  // namespace

DataFileResult ReadDataFile(const std::string& path) {
  const std::string name = "reload file \"" + path + "\"";
  std::unique_ptr<InputFile> file;
  const int opened = InputFile::Open(path, &file);
  if (opened == kNotRegularFile) {
    return Fail("The " + name +
                " is not a regular file (a folder, a pipe or a device); it was left in place. "
                "Replace it by a file with the new recorder parameters and request the reload "
                "again.");
  }
  if (opened != 0) {
    DataFileResult r = Fail("Cannot open the " + name + ": " + SystemErrorText(opened) +
                            ". Write the new recorder parameters into it, then request the "
                            "reload again.");
    // Lets the caller tell an absent file from an unreadable one: RecorderController::Reload stays
    // silent about the former while an earlier reload is waiting.
    r.missing = IsNoSuchFile(opened);
    return r;
  }
  std::string header;
  int code = file->Read(4, &header);
  if (header.size() != 4) {
    return Fail("The " + name + " is too short for its 4-byte length field" +
                (code ? " (" + SystemErrorText(code) + ")" : std::string()) +
                "; it was left in place. Rewrite it and request the reload again.");
  }
  // Without the unsigned cast, a byte such as 0xFF would be sign-extended where char is signed and
  // overwrite the higher bytes of the length.
  const auto byte = [&header](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
  };
  // The bytes 2C 01 00 00 give 0x2C + 0x100 = 300.
  const auto length =
      static_cast<std::int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);

  DataFileResult result;
  // A zero or negative length reads nothing and still succeeds, with empty parameters.
  if (length > 0) {
    // Check the size before allocating, so a wild length costs nothing.
    const std::uint64_t after_header = file->size() - 4;
    if (after_header < static_cast<std::uint64_t>(length)) {
      return Fail("The " + name + " holds " + std::to_string(after_header) +
                  " bytes of parameters but its length field says " + std::to_string(length) +
                  "; it was left in place. Rewrite it and request the reload again.");
    }
    code = file->Read(static_cast<std::size_t>(length), &result.params);
    // The byte count decides, not the code: a short read with code 0 is reported as a file that
    // became shorter.
    if (result.params.size() != static_cast<std::size_t>(length)) {
      return Fail("Cannot read the " + name +
                  (code ? ": " + SystemErrorText(code) : std::string(": it became shorter")) +
                  "; it was left in place.");
    }
  }
  // Closed before the removal, since Windows can refuse to delete a file that is still open.
  file.reset();
  result.ok = true;
  if (const int removed = RemoveFile(path); removed != 0) {
    result.error = "The new recorder parameters were taken, but the " + name +
                   " could not be deleted: " + SystemErrorText(removed) +
                   ". Delete it by hand so that it is not read again.";
  }
  return result;
}

}  // namespace tapewell
