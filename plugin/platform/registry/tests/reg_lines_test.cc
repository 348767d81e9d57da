// The line splitter over a file read in blocks gives the same lines as over
// the bytes in memory, also where a line or its CR LF straddles a block.
#include "platform/registry/reg_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/reg_file.h"
#include "registry_test_env.h"

namespace kestrel {
namespace {

using Lines = std::vector<std::vector<uint8_t>>;
using reg_detail::RegLineReader;

// Compares the lines RegLineReader yields from a file descriptor and from bytes in memory with
// those of Reference, a simple splitter that sees all the bytes at once. Layouts builds the inputs
// in 8-bit and UTF-16LE units, several of them with a line ending placed around the first block
// boundary, and ReadAll drains a reader into a list. The remaining tests cover byte-order marks
// and a key line that follows an unfinished hex value. This constant has to equal the block size
// the reader really uses; otherwise the tests still pass but the boundary cases miss the boundary.
constexpr std::size_t kBlock = std::size_t{1} << 20;  // the reader's block size

// Each line is copied before the next one is requested, so the result does not depend on how long
// the bytes behind a span stay valid.
Lines ReadAll(RegLineReader* reader) {
  Lines lines;
  std::span<const uint8_t> line;
  while (reader->Next(&line)) lines.emplace_back(line.begin(), line.end());
  return lines;
}

// Plain split at CR LF, LF or CR units, after the byte-order mark.
Lines Reference(const std::vector<uint8_t>& bytes, std::size_t unit, std::size_t skip) {
  Lines lines;
  std::vector<uint8_t> current;
  // Compares a whole unit: in UTF-16LE the high byte must be zero, so the bytes 0D 01 (U+010D) are
  // not a CR. The length check also makes looking past the end for an LF simply false.
  auto at = [&](std::size_t i, uint8_t ch) {
    return i + unit <= bytes.size() && bytes[i] == ch && (unit == 1 || bytes[i + 1] == 0);
  };
  std::size_t i = skip;
  // Tells a last line without an ending from the end of input right after one: "one\r" gives a
  // single line, "one" gives the same, and empty input gives none.
  bool open = false;
  // Stops when less than a whole unit is left, so an odd last byte in UTF-16 is dropped and "a",
  // CR LF, "b" plus one byte gives just "a" and "b".
  for (; i + unit <= bytes.size();) {
    if (at(i, '\r') || at(i, '\n')) {
      const bool crlf = at(i, '\r') && at(i + unit, '\n');
      lines.push_back(current);
      current.clear();
      open = false;
      // CR LF is one ending, but LF CR is two: "a\r\n\r\nb\n\rc\r\n" splits into "a", "", "b", "",
      // "c".
      i += crlf ? 2 * unit : unit;
      continue;
    }
    current.insert(current.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                   bytes.begin() + static_cast<std::ptrdiff_t>(i + unit));
    open = true;
    i += unit;
  }
  if (open) lines.push_back(current);
  return lines;
}

// Widening by a zero high byte is correct for ASCII only, so layout texts must stay within it.
std::vector<uint8_t> Units(const std::string& ascii, std::size_t unit) {
  std::vector<uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<uint8_t>(c));
    if (unit == 2) out.push_back(0);
  }
  return out;
}

struct Layout {
  const char* label;
  std::size_t unit;
  std::vector<uint8_t> bytes;
};

std::vector<Layout> Layouts() {
  std::vector<Layout> out;
  for (std::size_t unit : {std::size_t{1}, std::size_t{2}}) {
    const std::vector<uint8_t> bom =
        unit == 2 ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{};
    auto make = [&](const char* label, const std::string& text, bool odd_byte = false) {
      std::vector<uint8_t> bytes = bom;
      const std::vector<uint8_t> body = Units(text, unit);
      bytes.insert(bytes.end(), body.begin(), body.end());
      if (odd_byte) bytes.push_back('x');
      out.push_back({label, unit, bytes});
    };
    // CR as the last unit of the first block, its LF in the second.
    const std::size_t first_line = (kBlock - bom.size()) / unit - 1;
    make("CR LF across blocks", std::string(first_line, 'a') + "\r\nnext\r\n");
    make("CR alone at the end of a block", std::string(first_line, 'a') + "\rnext\n");
    // One unit more fills the first block to its end, so CR and LF both open the second.
    make("line ending exactly at a block", std::string(first_line + 1, 'b') + "\r\nz");
    make("line longer than two blocks", "x\r\n" + std::string(2 * kBlock + 17, 'c') + "\r\nend");
    make("CR-only lines", "one\rtwo\r\rfour\r");
    make("LF-only lines and no final ending", "one\ntwo\n\nfour");
    make("mixed endings", "a\r\n\r\nb\n\rc\r\n");
    if (unit == 2) make("odd last byte", "a\r\nb", true);
    make("empty", "");
  }
  return out;
}

TEST(RegLineReaderTest, FileInBlocksSplitsLikeMemory) {
  testing::TempDir dir;
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(std::string(layout.label) + (layout.unit == 2 ? " (UTF-16)" : " (8-bit)"));
    // Reference is told the unit and the length of the mark, whereas the reader has to find both
    // from the bytes.
    const Lines expected = Reference(layout.bytes, layout.unit, layout.unit == 2 ? 2 : 0);
    RegLineReader memory(layout.bytes);
    EXPECT_EQ(memory.unit(), layout.unit);
    EXPECT_TRUE(ReadAll(&memory) == expected);

    const std::string path = dir.Write("lines.reg", layout.bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    RegLineReader file(fd);
    EXPECT_EQ(file.unit(), layout.unit);
    const Lines got = ReadAll(&file);
    // ReadAll stops at the first false from Next, so this check is what tells the end of the file
    // from a failed read.
    EXPECT_EQ(file.read_error(), 0);
    ::close(fd);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "line " << i;
  }
}

// Line sizes are in bytes, so the single "R" counts 2 in UTF-16 and 1 in UTF-8. A lone 0xFF is too
// short to be a mark and must come back as data.
TEST(RegLineReaderTest, ByteOrderMarksAreRecognisedAndSkipped) {
  struct Case {
    std::vector<uint8_t> bytes;
    reg_detail::RegBom bom;
    std::size_t unit;
    std::size_t first_line_bytes;
  };
  const Case cases[] = {
      {{0xFF, 0xFE, 'R', 0, '\r', 0, '\n', 0}, reg_detail::RegBom::kUtf16Le, 2, 2},
      {{0xEF, 0xBB, 0xBF, 'R', '\n'}, reg_detail::RegBom::kUtf8, 1, 1},
      {{'R', 'E', '\n'}, reg_detail::RegBom::kNone, 1, 2},
      {{0xFF}, reg_detail::RegBom::kNone, 1, 1},
  };
  for (const Case& c : cases) {
    RegLineReader reader(c.bytes);
    EXPECT_EQ(reader.bom(), c.bom);
    EXPECT_EQ(reader.unit(), c.unit);
    std::span<const uint8_t> line;
    ASSERT_TRUE(reader.Next(&line));
    EXPECT_EQ(line.size(), c.first_line_bytes);
  }
}

// A key line right after a value that ends in a continuation backslash ends
// the value; the key is not lost, whether its key is kept or skipped.
TEST(RegLineReaderTest, KeyLineEndsAContinuedValue) {
  const std::vector<uint8_t> bytes = testing::AsUtf8(
      "REGEDIT4\r\n[HKCU\\A]\r\n\"v\"=hex:01,02,\\\r\n[HKCU\\B]\r\n\"w\"=\"x\"\r\n", false);
  RegFile file;
  ASSERT_EQ(ParseRegFile(bytes, &file), kRegistryOk);
  const auto* a = RegFileKeyValues(file, RegistryRoot::kCurrentUser, u"A");
  ASSERT_NE(a, nullptr);
  // These lookups go to the map without RegFold, so they have to spell the name in its folded,
  // upper-case form.
  ASSERT_TRUE(a->contains(u"V"));
  EXPECT_EQ(a->at(u"V").data, (std::vector<uint8_t>{1, 2}));
  const auto* b = RegFileKeyValues(file, RegistryRoot::kCurrentUser, u"B");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->contains(u"W"));

  // The second pass asks for B alone. A is skipped together with its unfinished value, and the
  // skipping must still recognise the header of B instead of consuming it as a continuation.
  RegLineReader reader(bytes);
  const std::vector<RegWantedKey> wanted = {{RegKeyId(RegistryRoot::kCurrentUser, u"B"), true}};
  RegFile only_b;
  ASSERT_EQ(ParseRegLines(&reader, &wanted, &only_b), kRegistryOk);
  ASSERT_EQ(only_b.keys.size(), 1u);
  EXPECT_TRUE(only_b.keys.begin()->second.contains(u"W"));
}

}  // namespace
}  // namespace kestrel
