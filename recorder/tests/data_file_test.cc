/*
 * Runs ReadDataFile() on real files in a temporary recorder folder. A good file holds a four-byte
 * length, lowest byte first, and at least that many bytes of text; reading it returns the text and
 * deletes the file. Other content gives an error and leaves the file where it is, so each test
 * checks the result together with what remains on disk.
 */
#include "core/data_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/recorder_folder.h"

namespace tapewell {
namespace {

// Length(10) gives the bytes 0A 00 00 00. The cast to unsigned makes the shifts well defined for
// negative values too: -5 becomes FB FF FF FF.
std::string Length(int n) {
  const auto u = static_cast<unsigned>(n);
  return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
          static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

struct GoodCase {
  std::string bytes;
  std::string params;
};

TEST(ReadDataFile, ReadsTheParametersAndDeletesTheFile) {
  const GoodCase cases[] = {
      {Length(10) + "-d /music ", "-d /music "},
      {Length(3) + "-d xTRAILING", "-d "},  // bytes after the text are ignored
      {Length(0), ""},
      {Length(0) + "junk", ""},
      {Length(-5) + "junk", ""},  // a negative length is an empty text
      {Length(4) + std::string("a\0\xFF"
                               "b",
                               4),
       std::string("a\0\xFF"
                   "b",
                   4)},
  };
  // One folder serves all the cases, since each successful read deletes the file before the next
  // is written.
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  for (const GoodCase& c : cases) {
    folder.WriteRawDataFile(c.bytes);
    const DataFileResult r = ReadDataFile(folder.data_file());
    EXPECT_TRUE(r.ok) << r.error;
    // The length alone decides where the text ends, so the last case keeps its NUL and its 0xFF
    // byte.
    EXPECT_EQ(r.params, c.params);
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(folder.DataFileExists());
  }
}

TEST(ReadDataFile, BadFileIsLeftInPlaceWithAClearError) {
  const std::string cases[] = {
      "",                          // no length field
      std::string("\x05\x00", 2),  // half a length field
      Length(10) + "short",        // fewer bytes than the length says
      Length(0x7FFFFFFF) + "x",    // a wild length costs nothing
  };
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  for (const std::string& bytes : cases) {
    folder.WriteRawDataFile(bytes);
    const DataFileResult r = ReadDataFile(folder.data_file());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("data.dat"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("left in place"), std::string::npos) << r.error;
    EXPECT_TRUE(folder.DataFileExists());
  }
}

TEST(ReadDataFile, SpecialFilesAreRefusedWithoutBlockingAndLeftInPlace) {
  namespace fs = std::filesystem;
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  const std::string path = folder.data_file();
  const struct {
    const char* kind;
    std::function<void()> make;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(path); }},
      {"device", [&] { fs::create_symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    c.make();
    // Should the read block on the FIFO, a writer that comes and goes
    // unblocks it, so the test fails instead of hanging.
    std::atomic<bool> done{false};
    // After 300 waits of 10 ms, about three seconds, this thread steps in, well past the one
    // second allowed below, so a blocked read is still reported as a failure.
    std::thread unblock([&] {
      for (int i = 0; i < 300 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done) return;
      // O_NONBLOCK keeps this open from hanging: on a FIFO without a reader it fails at once.
      const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    });
    const auto began = std::chrono::steady_clock::now();
    const DataFileResult r = ReadDataFile(path);
    done = true;
    unblock.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1)) << c.kind;
    EXPECT_FALSE(r.ok) << c.kind;
    // The missing flag is for an absent file only; something unreadable at the path must not set
    // it.
    EXPECT_FALSE(r.missing) << c.kind;
    EXPECT_NE(r.error.find("is not a regular file"), std::string::npos)
        << c.kind << ": " << r.error;
    EXPECT_NE(r.error.find("left in place"), std::string::npos) << c.kind << ": " << r.error;
    // symlink_status() looks at the entry itself, so the device case checks the link and not
    // /dev/zero.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << c.kind;
    // Frees the path for the next case; for the link, only the link is removed.
    fs::remove(path);
  }
}

TEST(ReadDataFile, MissingFileSaysWhatToDo) {
  RecorderFolder folder(RecorderFolder::Recorder::kNone);
  const DataFileResult r = ReadDataFile(folder.data_file());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("Cannot open the reload file"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
  EXPECT_TRUE(r.missing);
}

}  // namespace
}  // namespace tapewell
