// Read, ReadChunk, GetBuffer and the notification target against the test
// server: progress values, memory and file mode, the read flags, aborts,
// time-outs, dropped connections and the local-file preparation. Every file
// lives in the test's own temporary folder.
#include "engine/transfer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/inspect.h"
#include "engine/lifecycle.h"
#include "engine/local_file.h"
#include "engine/send_request.h"
#include "engine_test_support.h"
#include "platform/codepage/codepage.h"

namespace kestrel::engine {
namespace {

using kestrel::testing::PatternBody;
using testing::Narrow;
using testing::ReadWholeFile;
using testing::SessionFor;
using testing::SetText;
using testing::SharedServer;
using testing::TempDir;
using Strings = std::vector<std::string>;

// Each test gets its own session and folder on the shared server. The usual path is Configure,
// then StartAndRead, then a look at the progress values in log_ and at the text or file that
// resulted.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = SharedServer();
    ASSERT_NE(server_, nullptr);
    session_ = SessionFor(server_->port());
    // Progress reaches log_ only while a target is set, so it is registered here for all tests;
    // one of them clears it to show the difference.
    ASSERT_EQ(SetNotify(*session_, WideText(u"onProgress"), WideText(u"progress")), 0);
  }
  void TearDown() override { Stop(*session_); }

  // An empty local path selects memory mode, where the text is collected for GetBuffer; a path
  // selects file mode. Since local is written each time, a path from an earlier call does not
  // linger.
  void Configure(std::string_view resource, std::int32_t bufferSize, std::string_view local = "") {
    SetText(*session_, &HttpSession::resource, resource);
    SetText(*session_, &HttpSession::local, local);
    session_->WriteField(session_->bufferSize, bufferSize);
  }
  // Returns Read's code. A failed Start is recorded as a test failure but does not keep Read from
  // running.
  std::int32_t StartAndRead() {
    EXPECT_EQ(Start(*session_, WideText(u"direct")), 0);
    return Read(*session_, log_.Callbacks());
  }
  // A session counts as started while it holds a connection.
  bool Started() { return CurrentConnection(*session_).connection != nullptr; }

  kestrel::testing::HttpTestServer* server_ = nullptr;
  std::shared_ptr<HttpSession> session_;
  testing::ProgressLog log_;
  TempDir dir_;
};

TEST_F(TransferTest, ProgressCountsEveryPieceAndRepeatsTheTotal) {
  Configure("/x?body=abc", 1);
  EXPECT_EQ(StartAndRead(), 0);
  // With a one-byte buffer each byte is a piece, giving the running counts 1, 2 and 3; the end of
  // the body then reports the total 3 again.
  EXPECT_EQ(log_.Values(), (Strings{"1", "2", "3", "3"}));
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "abc");
}

TEST_F(TransferTest, AnEmptyBodyGivesTheSingleValueZero) {
  Configure("/x", 8192);
  EXPECT_EQ(StartAndRead(), 0);
  // No piece arrives, so what remains is the closing total.
  EXPECT_EQ(log_.Values(), (Strings{"0"}));
  EXPECT_TRUE(GetBuffer(*session_).IsEmpty());
}

TEST_F(TransferTest, NoProgressWithoutATargetAndTheTargetCanBeCleared) {
  // Event names are matched without regard to case or surrounding blanks, so this clears the
  // target that SetUp registered as onProgress.
  EXPECT_EQ(ClearNotify(*session_, WideText(u" ONPROGRESS ")), 0);
  Configure("/x?body=abc", 1);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_TRUE(log_.Values().empty());
  EXPECT_EQ(SetNotify(*session_, WideText(u"onprogress "), WideText(u"v")), 0);
  // One letter short is another event. This refusal and the next one leave the target at "v", as
  // the last check shows.
  EXPECT_EQ(SetNotify(*session_, WideText(u"onProgres"), WideText(u"v")), kCodeUnknownEvent);
  EXPECT_EQ(ClearNotify(*session_, WideText(u"onLoad")), kCodeUnknownEvent);
  EXPECT_EQ(Narrow(session_->progressTarget), "v");
}

TEST_F(TransferTest, MemoryModeKeepsTheTextBeforeEachPiecesFirstNul) {
  // Pieces "ab\0", "cd": the NUL ends the first piece's text only.
  Configure("/x?body=ab%00cd", 3);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "abcd");
  // Progress counts bytes, including the NUL that the text loses: 3 and then 5, for a text of four
  // characters.
  EXPECT_EQ(log_.Values(), (Strings{"3", "5", "5"}));
  Stop(*session_);
  // Now the whole body is a single piece, so everything behind the NUL is lost, the E9 byte
  // included.
  Configure("/x?body=ab%00cd%E9", 8192);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "ab");
  // Bytes above 0x7F are read in the ANSI code page.
  Stop(*session_);
  Configure("/x?body=%E9%80", 8192);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_EQ(GetBuffer(*session_).View(), std::u16string_view(u"\u00e9\u20ac"));
}

TEST_F(TransferTest, PiecesAreWholeBuffersWhateverTheArrival) {
  // The server sends small pieces a little apart; every piece but the last
  // is still a whole buffer, so progress values and the memory text (each
  // piece up to its first NUL) are the same on every run.
  Configure("/x?size=120000&piece=7000&piece_delay_ms=3", 50000);
  EXPECT_EQ(StartAndRead(), 0);
  // 120000 bytes fill the 50000-byte buffer twice and leave 20000 for the last piece, although the
  // server sends 7000 at a time.
  EXPECT_EQ(log_.Values(), (Strings{"50000", "100000", "120000", "120000"}));
  EXPECT_EQ(Narrow(GetBuffer(*session_)), PatternBody(120000));
  Stop(*session_);

  // The pieces are "abc", NUL, "de", then "fghij" and NUL, then "kl". Cut at their first NUL they
  // give abc, fghij and kl; pieces cut by arrival would give another text.
  Configure("/x?body=abc%00defghij%00kl&piece=2&piece_delay_ms=20", 6);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "abcfghijkl");
  Stop(*session_);

  Configure("/x?size=200000&piece=30000&piece_delay_ms=3", 100000);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  Strings counts;
  // ReadChunk fills whole buffers as well: two of 100000 bytes, then 0 for the end.
  for (int i = 0; i < 3; ++i) {
    std::int64_t bytes = -1;
    ASSERT_EQ(ReadChunk(*session_, &bytes), 0);
    counts.push_back(std::to_string(bytes));
  }
  EXPECT_EQ(counts, (Strings{"100000", "100000", "0"}));
}

TEST_F(TransferTest, OddStatusLinesAreReadAndUnreadableOnesFailAtOnce) {
  // No receive limit: a response that never became ready would hang.
  session_->WriteField(session_->receiveTimeout, kInfiniteTimeout);
  // Decoded, these lack the blank before OK, have a tab in its place, or spell http in lower case.
  // All three must still yield code 200 and the text OK.
  for (const char* line : {"HTTP%2F1.1+200OK", "HTTP%2F1.1+200%09OK", "http%2F1.1+200+OK"}) {
    SCOPED_TRACE(line);
    Configure(std::string("/x?body=odd&statusline=") + line, 8192);
    EXPECT_EQ(StartAndRead(), 0);
    EXPECT_EQ(Narrow(GetBuffer(*session_)), "odd");
    std::int32_t code = 0;
    WideText text;
    ASSERT_EQ(GetLastResponse(*session_, &code, &text), 0);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(Narrow(text), "OK");
    Stop(*session_);
  }
  // This line does not begin with HTTP, so it must be refused straight away; with the receive
  // limit off, waiting for more would hang the test.
  Configure("/x?body=odd&statusline=ICY+200+OK", 8192);
  EXPECT_EQ(StartAndRead(), kCodeRequestFailed);
}

// The most memory this process has ever had resident, in KiB.
long PeakResidentKiB() {
  // On Linux ru_maxrss is in KiB and is a high-water mark that never falls, so a difference of two
  // readings shows growth of the peak, not current use.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(TransferTest, AHugeBufferCostsOnlyWhatTheBodyTouches) {
  // Close to the largest std::int32_t, 2147483647, but still below it.
  constexpr std::int32_t kHuge = 2000000000;
  const long before = PeakResidentKiB();
  Configure("/x?body=abc", kHuge);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_EQ(log_.Values(), (Strings{"3", "3"}));
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "abc");
  Stop(*session_);
  // The same buffer size again through ReadChunk, so that both ways of reading are covered by the
  // one memory check at the end.
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  std::int64_t bytes = -1;
  EXPECT_EQ(ReadChunk(*session_, &bytes), 0);
  EXPECT_EQ(bytes, 3);
  // A filled buffer would have made about 1.9 GB resident.
  EXPECT_LT(PeakResidentKiB() - before, 256L * 1024) << "KiB more at the peak";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// GCC announces the sanitizers by macros, Clang through __has_feature. That test sits in a nested
// #if because a preprocessor without __has_feature could not parse the call.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space this process uses now, in bytes.
std::size_t AddressSpaceBytes() {
  // The first number in statm is the total size in pages. stoull stops at the blank behind it, and
  // the "0" keeps an unreadable file from making it throw.
  std::string statm = ReadWholeFile("/proc/self/statm");
  return static_cast<std::size_t>(std::stoull(statm.empty() ? "0" : statm)) *
         static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(TransferTest, ABufferThatCannotBeAllocatedFailsWith14) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than any limit allows";
  constexpr std::int32_t kHuge = 2000000000;
  Configure("/x?body=abc", kHuge);
  // Started before the limit is lowered, so that the connection is set up under normal conditions
  // and Read is the first call to meet the limit.
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  // Room for everything but the buffer.
  rlimit tight = old;
  // 512 MiB above present use is ample for small allocations but far below the 2000000000 bytes of
  // the buffer. Only the soft limit changes, so the process may raise it again without privileges.
  tight.rlim_cur = AddressSpaceBytes() + (512u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const std::int32_t readCode = Read(*session_, log_.Callbacks());
  Stop(*session_);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  std::int64_t bytes = -1;
  const std::int32_t chunkCode = ReadChunk(*session_, &bytes);
  // The old limit returns before the results are compared, which is why both codes were kept in
  // variables: reporting a failure needs memory too.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  EXPECT_EQ(readCode, kCodeDownloadFailed);
  // A failed read reports -1. It stands alone because no piece was read, and ReadChunk added
  // nothing to the log.
  EXPECT_EQ(log_.Values(), (Strings{"-1"}));
  EXPECT_EQ(chunkCode, kCodeDownloadFailed);
}

TEST_F(TransferTest, MemoryModeConvertsEveryByteExactlyWhateverThePieces) {
  // Every byte but NUL, twice: 0x80-0x9F are the Windows-1252 characters,
  // the rest their own units. Pieces of several sizes, with and without a
  // Content-Length to reserve the text from.
  std::string query = "/x?body=";
  std::u16string expected;
  for (int round = 0; round < 2; ++round) {
    // Starts at 1 because a NUL would cut off the rest of its piece's text.
    for (int b = 1; b < 256; ++b) {
      // Room for a percent sign, two hex digits and the terminating NUL.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", b);
      query += escape;
      expected += codepage::AnsiByteToUnit(static_cast<unsigned char>(b));
    }
  }
  // The expected text is built with the code page helper, so a few units are checked against fixed
  // values first. Byte b sits at index b - 1 because the loop began at 1; 0x81 has no Windows-1252
  // character and keeps its own value.
  ASSERT_EQ(expected[0x80 - 1], u'\u20ac');
  ASSERT_EQ(expected[0x81 - 1], u'\u0081');
  ASSERT_EQ(expected[0x9F - 1], u'\u0178');
  ASSERT_EQ(expected[0xA0 - 1], u'\u00a0');
  // The body does not divide evenly by 37, 16 or 100, so short last pieces occur; size 1 makes
  // each byte a piece of its own, and the chunked row sends no Content-Length.
  struct Case {
    std::int32_t bufferSize;
    const char* extra;
  } const cases[] = {{8192, ""}, {37, ""}, {16, ""}, {1, ""}, {100, "&chunked=61"}};
  for (const Case& c : cases) {
    Configure(query + c.extra, c.bufferSize);
    EXPECT_EQ(StartAndRead(), 0);
    EXPECT_EQ(GetBuffer(*session_).View(), expected) << c.bufferSize << c.extra;
    // Two rounds of 255 bytes.
    EXPECT_EQ(log_.Values().back(), "510");
    Stop(*session_);
  }
}

TEST_F(TransferTest, FileModeWritesEveryByteAndCreatesMissingFolders) {
  const std::string path = dir_.File("a/b/c/out.bin");
  Configure("/x?size=100000", 4096, path);
  EXPECT_EQ(StartAndRead(), 0);
  // Stop comes before the file is read back, because the session keeps it open after Read for a
  // later ReadChunk to append to.
  Stop(*session_);
  EXPECT_EQ(ReadWholeFile(path), PatternBody(100000));
  Strings values = log_.Values();
  ASSERT_EQ(values.size(), 26u);  // 25 pieces and the total once more
  // 24 full pieces of 4096 make 98304 bytes, and the 25th brings the remaining 1696, so index 24
  // already holds the total.
  EXPECT_EQ(values[24], "100000");
  EXPECT_EQ(values[25], "100000");
  EXPECT_TRUE(GetBuffer(*session_).IsEmpty());
}

TEST_F(TransferTest, AnExistingLocalFileIsReplaced) {
  const std::string path = dir_.File("old.txt");
  // Longer than the new body on purpose: overwriting without truncation would leave a visible tail
  // of the old text.
  testing::WriteWholeFile(path, "old content that is longer");
  Configure("/x?body=new", 8192, path);
  EXPECT_EQ(StartAndRead(), 0);
  Stop(*session_);
  EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST_F(TransferTest, ASecondReadNeedsStopAndStart) {
  Configure("/x?body=one", 8192);
  EXPECT_EQ(StartAndRead(), 0);
  // The session is still started, but its completed read blocks another one until Stop and a new
  // Start.
  EXPECT_EQ(Read(*session_, log_.Callbacks()), kCodeReadCompleted);
  Stop(*session_);
  EXPECT_EQ(StartAndRead(), 0);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), "one");
}

TEST_F(TransferTest, AReadWithoutStartPreparesTheFileThenFailsWith6) {
  const std::string path = dir_.File("prepared.txt");
  testing::WriteWholeFile(path, "old");
  Configure("/x", 8192, path);
  // The local file is prepared before the absence of a request is noticed. The old content is
  // therefore gone and the read counts as completed, even though the call fails and reports no
  // progress.
  EXPECT_EQ(Read(*session_, log_.Callbacks()), kCodeNoRequest);
  EXPECT_TRUE(session_->readCompleted);
  EXPECT_EQ(ReadWholeFile(path), "");
  EXPECT_TRUE(log_.Values().empty());
}

TEST_F(TransferTest, LocalFilePreparationCodes) {
  // A pattern names an existing file that the delete cannot remove.
  testing::WriteWholeFile(dir_.File("match.txt"), "x");
  Configure("/x", 8192, dir_.File("*.txt"));
  EXPECT_EQ(StartAndRead(), kCodeFileNotRemoved);
  // A failed preparation leaves the session stopped, unlike a failed send, after which it stays
  // started.
  EXPECT_FALSE(Started());
  EXPECT_EQ(ReadWholeFile(dir_.File("match.txt")), "x");

  // A path without a folder part.
  Configure("/x", 8192, "relative-name.txt");
  EXPECT_EQ(StartAndRead(), kCodeNoFolder);
  EXPECT_FALSE(Started());
  EXPECT_NE(access("relative-name.txt", F_OK), 0);

  // A folder below a file cannot be created.
  testing::WriteWholeFile(dir_.File("plain"), "x");
  Configure("/x", 8192, dir_.File("plain/sub/out.txt"));
  EXPECT_EQ(StartAndRead(), kCodeNoFolder);

  // A folder is no file.
  ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0755), 0);
  // The trailing slash leaves no file name. The folder part exists, so the failure comes at
  // creating the file and not as kCodeNoFolder.
  Configure("/x", 8192, dir_.File("folder") + "/");
  EXPECT_EQ(StartAndRead(), kCodeFileNotCreated);
  EXPECT_FALSE(Started());
}

TEST_F(TransferTest, AReadOnlyFolderKeepsItsFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may delete any file";
  ASSERT_EQ(mkdir(dir_.File("ro").c_str(), 0755), 0);
  testing::WriteWholeFile(dir_.File("ro/kept.txt"), "x");
  // Deleting a file takes write permission on its folder, not on the file, so removing it here is
  // what makes the replacement fail.
  ASSERT_EQ(chmod(dir_.File("ro").c_str(), 0555), 0);
  Configure("/x", 8192, dir_.File("ro/kept.txt"));
  EXPECT_EQ(StartAndRead(), kCodeFileNotRemoved);
  // Write permission is restored so that the temporary folder can be emptied afterwards.
  chmod(dir_.File("ro").c_str(), 0755);
}

TEST_F(TransferTest, ReadChunkWalksTheBodyAndAnswersZeroAtTheEnd) {
  Configure("/x?size=25", 10);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  Strings counts;
  for (int i = 0; i < 5; ++i) {
    std::int64_t bytes = -1;
    ASSERT_EQ(ReadChunk(*session_, &bytes), 0);
    counts.push_back(std::to_string(bytes));
  }
  // 25 bytes through a 10-byte buffer give 10, 10 and 5; further calls keep answering 0 instead of
  // failing.
  EXPECT_EQ(counts, (Strings{"10", "10", "5", "0", "0"}));
  EXPECT_EQ(Narrow(GetBuffer(*session_)), PatternBody(25));
  // Unlike Read, ReadChunk reports no progress and does not mark the read as completed, even at
  // the end of the body.
  EXPECT_TRUE(log_.Values().empty());
  EXPECT_FALSE(session_->readCompleted);
}

TEST_F(TransferTest, ReadChunkCodes) {
  std::int64_t bytes = -1;
  EXPECT_EQ(ReadChunk(*session_, &bytes), kCodeNotStarted);
  Configure("/x?status=404", 10);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  // An error status fails the call and also stops the session, hence the new Start for the next
  // step.
  EXPECT_EQ(ReadChunk(*session_, &bytes), kCodeRequestFailed);
  EXPECT_FALSE(Started());
  // File mode appends only to a file a Read opened.
  Configure("/x?size=10", 10, dir_.File("chunk.bin"));
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  EXPECT_EQ(ReadChunk(*session_, &bytes), kCodeDownloadFailed);
}

TEST_F(TransferTest, ReadChunkAppendsToTheFileOfARead) {
  const std::string path = dir_.File("both.bin");
  Configure("/x?body=head", 8192, path);
  EXPECT_EQ(StartAndRead(), 0);
  // Read leaves the session started and the file open. The ReadChunk below then fetches the
  // changed resource in the same session, and its 4 bytes land behind "head".
  SetText(*session_, &HttpSession::resource, "/x?body=tail");
  std::int64_t bytes = -1;
  ASSERT_EQ(ReadChunk(*session_, &bytes), 0);
  EXPECT_EQ(bytes, 4);
  Stop(*session_);
  EXPECT_EQ(ReadWholeFile(path), "headtail");
}

TEST_F(TransferTest, ATimeOutFailsWith24) {
  session_->WithFields([&] { session_->receiveTimeout = 300; });
  // The server waits ten times as long as the 300 ms limit, so the failure falls before any body
  // byte and not even a -1 is reported.
  Configure("/x?delay_ms=3000", 8192);
  EXPECT_EQ(StartAndRead(), kCodeTimedOut);
  EXPECT_TRUE(log_.Values().empty());
  // The session stays started: Read does not stop it for a failed send.
  EXPECT_TRUE(Started());
}

TEST_F(TransferTest, AStalledBodyFailsWith14AfterTheReceiveTimeOut) {
  session_->WithFields([&] { session_->receiveTimeout = 300; });
  // Four pieces of 10 bytes arrive before the server falls silent, hence 40 and then -1. A
  // time-out inside the body counts as a failed download, not as kCodeTimedOut.
  Configure("/x?size=100&stall_after=40", 10, dir_.File("stalled.bin"));
  EXPECT_EQ(StartAndRead(), kCodeDownloadFailed);
  Strings values = log_.Values();
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), "-1");
  EXPECT_EQ(values[values.size() - 2], "40");
}

TEST_F(TransferTest, ADroppedConnectionFailsWith14AndKeepsWhatArrived) {
  const std::string path = dir_.File("dropped.bin");
  Configure("/x?size=1000&drop_after=300", 100, path);
  EXPECT_EQ(StartAndRead(), kCodeDownloadFailed);
  Strings values = log_.Values();
  // The 300 bytes that arrive make three pieces of 100, and the fourth value is the -1 of the
  // failure.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[2], "300");
  EXPECT_EQ(values[3], "-1");
  EXPECT_TRUE(Started());
  Stop(*session_);
  EXPECT_EQ(ReadWholeFile(path), PatternBody(300));

  // Memory mode keeps the partial text in the same way as the file above.
  Configure("/x?size=1000&drop_after=300", 100);
  EXPECT_EQ(StartAndRead(), kCodeDownloadFailed);
  EXPECT_EQ(Narrow(GetBuffer(*session_)), PatternBody(300));
}

TEST_F(TransferTest, StopDuringAReadAbortsItWith19) {
  // 200 single-byte pieces 20 ms apart take about four seconds, which leaves time to stop in the
  // middle.
  Configure("/x?size=200&piece=1&piece_delay_ms=20", 1);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  std::int32_t code = -100;
  std::thread reader([&] { code = Read(*session_, log_.Callbacks()); });
  // Wait (bounded) for the first piece, then ask to stop.
  for (int i = 0; i < 500 && log_.Values().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(log_.Values().empty());
  Stop(*session_);
  // The reader thread writes code, so it may be looked at only after the join.
  reader.join();
  EXPECT_EQ(code, kCodeReadAborted);
  Strings values = log_.Values();
  EXPECT_EQ(values.back(), "-1");
  // A full read would have reported 200 pieces and the total; fewer values show that it was cut
  // short.
  EXPECT_LT(values.size(), 200u);
  EXPECT_FALSE(Started());
  // An aborted read leaves none of its flags behind, not even the completed mark that would refuse
  // another Read.
  EXPECT_FALSE(session_->readInProgress);
  EXPECT_FALSE(session_->readCompleted);
  EXPECT_FALSE(session_->abortRequested);
}

TEST_F(TransferTest, ASecondReadWhileOneRunsFailsWith17) {
  // The stall after the first 10 bytes keeps the first read busy while the second one is tried.
  Configure("/x?size=100&stall_after=10", 10);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  std::int32_t code = -100;
  std::thread reader([&] { code = Read(*session_, log_.Callbacks()); });
  for (int i = 0; i < 500 && log_.Values().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  testing::ProgressLog other;
  // The refused call does not disturb the running one, which goes on until Stop, and it sends no
  // value, not even -1, to its own log.
  EXPECT_EQ(Read(*session_, other.Callbacks()), kCodeReadRunning);
  Stop(*session_);
  reader.join();
  EXPECT_EQ(code, kCodeReadAborted);
  EXPECT_TRUE(other.Values().empty());
}

TEST_F(TransferTest, AStopRequestOfTheCallAbortsTheRead) {
  // The stalled network wait ends with the receive time-out at the latest.
  session_->WithFields([&] { session_->receiveTimeout = 500; });
  Configure("/x?size=100&stall_after=10", 10);
  ASSERT_EQ(Start(*session_, WideText(u"direct")), 0);
  // Atomic because this thread sets it while the reader thread polls it through the callback. The
  // callback holds a reference, so the flag must outlive the join.
  std::atomic<bool> stop{false};
  ReadCallbacks callbacks = log_.Callbacks();
  callbacks.stopRequested = [&] { return stop.load(); };
  std::int32_t code = -100;
  std::thread reader([&] { code = Read(*session_, callbacks); });
  for (int i = 0; i < 500 && log_.Values().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Nothing calls Stop here: the flag alone makes the read give up, and the session still ends up
  // stopped.
  stop = true;
  reader.join();
  EXPECT_EQ(code, kCodeReadAborted);
  EXPECT_FALSE(Started());
}

}  // namespace
}  // namespace kestrel::engine
