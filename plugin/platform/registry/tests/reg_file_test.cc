// The .reg parser on bytes in memory: encodings, value syntax, keys.
#include "platform/registry/reg_file.h"

#include <gtest/gtest.h>

#include "registry_test_env.h"

namespace kestrel {
namespace {

using testing::AsUtf16Le;
using testing::AsUtf8;
using testing::AsWindows1252;

// Feeds bytes built in memory to ParseRegFile and inspects the resulting RegFile through
// RegFileKeyValues, RegFileHasKey and its keys map. ParseText serves input that must parse, and
// Find then looks up a single value; tests that expect a failure status or need raw bytes call
// ParseRegFile directly. Value syntax is driven by a table that places one entry at a time under
// the same key, while encodings, headers and key handling have tests of their own. Every parse
// fills a fresh RegFile, so no state passes from one test or loop round to the next.
constexpr char kV5[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// A wrong status is recorded with EXPECT, not ASSERT, because ASSERT cannot be used in a function
// that returns a value. The caller therefore still gets the file and its own checks run on. The
// false argument leaves out the byte-order mark.
RegFile ParseText(const std::string& utf8) {
  RegFile file;
  const std::vector<uint8_t> bytes = AsUtf8(utf8, false);
  EXPECT_EQ(ParseRegFile(bytes, &file), kRegistryOk);
  return file;
}

// Null means either that the key has no entry or that the value has none; a test that must tell
// the two apart asks RegFileKeyValues first. The result points at an entry of the parsed file's
// map, so the file has to stay alive while it is used.
const RegistryValue* Find(const RegFile& file, RegistryRoot root, std::u16string_view key,
                          std::u16string_view name) {
  const auto* values = RegFileKeyValues(file, root, key);
  if (values == nullptr) return nullptr;
  // The map is keyed by folded names, so the name has to be folded before the lookup: u"price"
  // finds a value written as "Price". The spelling from the file is kept in the value's own name
  // field.
  auto it = values->find(RegFold(name));
  return it == values->end() ? nullptr : &it->second;
}

// When present is false the test stops after the presence check, so the remaining fields of such a
// row are only fillers.
struct ValueCase {
  const char* line;  // the value line (or lines) inside [HKEY_CURRENT_USER\T]
  bool present;
  uint32_t type;
  RegistryValueKind kind;
  std::u16string text;
  uint32_t dword;
  std::vector<uint8_t> data;  // checked when not empty
};

class RegValueSyntax : public ::testing::TestWithParam<ValueCase> {};

// The row's line is the sole content of the section, so the first map entry is the parsed value
// whatever its name. That lets the "@=" row share the checks with the rows named "a".
TEST_P(RegValueSyntax, ParsesOneValue) {
  const ValueCase& c = GetParam();
  const RegFile file = ParseText(std::string(kV5) + "[HKEY_CURRENT_USER\\T]\r\n" + c.line + "\r\n");
  const auto* values = RegFileKeyValues(file, RegistryRoot::kCurrentUser, u"T");
  // The section itself must exist even when its only line is rejected: a malformed value leaves an
  // empty map behind, not a missing key.
  ASSERT_NE(values, nullptr);
  const RegistryValue* v = values->empty() ? nullptr : &values->begin()->second;
  // This has to be an ASSERT, since the pointer is dereferenced below for rows that expect a
  // value.
  ASSERT_EQ(v != nullptr, c.present) << c.line;
  if (!c.present) return;
  EXPECT_EQ(v->type, c.type) << c.line;
  EXPECT_EQ(v->kind, c.kind) << c.line;
  EXPECT_EQ(v->text, c.text) << c.line;
  EXPECT_EQ(v->dword, c.dword) << c.line;
  if (!c.data.empty()) {
    EXPECT_EQ(v->data, c.data) << c.line;
  }
}

using K = RegistryValueKind;

INSTANTIATE_TEST_SUITE_P(
    Table, RegValueSyntax,
    ::testing::Values(
        ValueCase{"\"a\"=\"plain\"",
                  true,
                  kRegSz,
                  K::kString,
                  u"plain",
                  0,
                  {'p', 0, 'l', 0, 'a', 0, 'i', 0, 'n', 0, 0, 0}},
        ValueCase{
            R"("a"="back\\slash \"q\"")", true, kRegSz, K::kString, u"back\\slash \"q\"", 0, {}},
        ValueCase{R"("a"="C:\\Program Files\\x.exe \"%1\"")",
                  true,
                  kRegSz,
                  K::kString,
                  u"C:\\Program Files\\x.exe \"%1\"",
                  0,
                  {}},
        ValueCase{R"("a"="other\n escape")", true, kRegSz, K::kString, u"other\\n escape", 0, {}},
        ValueCase{"\"a\"=\"\"", true, kRegSz, K::kString, u"", 0, {0, 0}},
        ValueCase{"@=\"default\"", true, kRegSz, K::kString, u"default", 0, {}},
        ValueCase{"\"a\" = \"spaced\"", true, kRegSz, K::kString, u"spaced", 0, {}},
        ValueCase{"\"a\"=\"x\" ; comment", true, kRegSz, K::kString, u"x", 0, {}},
        ValueCase{"\"a\"=\"x\" garbage", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=\"unterminated", false, 0, K::kOther, u"", 0, {}},
        ValueCase{R"("a"="ends in escape\")", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=dword:0000002a", true, kRegDword, K::kDword, u"", 42, {42, 0, 0, 0}},
        ValueCase{"\"a\"=dword:ffffffff", true, kRegDword, K::kDword, u"", 0xFFFFFFFFu, {}},
        ValueCase{"\"a\"=DWORD:1", true, kRegDword, K::kDword, u"", 1, {1, 0, 0, 0}},
        ValueCase{"\"a\"=dword:123456789", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=dword:", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=dword:12g", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=hex:01,02,ff", true, kRegBinary, K::kOther, u"", 0, {1, 2, 0xFF}},
        ValueCase{"\"a\"=hex:", true, kRegBinary, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=hex:01,zz", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=hex(2):25,00,41,00,00,00",
                  true,
                  kRegExpandSz,
                  K::kOther,
                  u"",
                  0,
                  {0x25, 0, 0x41, 0, 0, 0}},
        ValueCase{"\"a\"=hex(7):41,00,00,00,00,00", true, kRegMultiSz, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=hex(b):01,00,00,00,00,00,00,00", true, kRegQword, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=hex(0):", true, kRegNone, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"=hex(1):68,00,69,00,00,00", true, kRegSz, K::kString, u"hi", 0, {}},
        ValueCase{"\"a\"=hex(4):2a,00,00,00", true, kRegDword, K::kDword, u"", 42, {}},
        ValueCase{"\"a\"=hex(4):2a,00", true, kRegDword, K::kOther, u"", 0, {0x2A, 0}},
        ValueCase{"\"a\"=hex(4:2a,00,00,00", false, 0, K::kOther, u"", 0, {}},
        ValueCase{
            "\"a\"=hex:01,\\\r\n  02,\\\r\n  03", true, kRegBinary, K::kOther, u"", 0, {1, 2, 3}},
        ValueCase{"\"a\"=hex:01,02,\\\n  03,04", true, kRegBinary, K::kOther, u"", 0, {1, 2, 3, 4}},
        ValueCase{"\"a\"=hex:01,\\", true, kRegBinary, K::kOther, u"", 0, {1}},
        ValueCase{"\"a\"=something", false, 0, K::kOther, u"", 0, {}},
        ValueCase{"\"a\"", false, 0, K::kOther, u"", 0, {}}));

// The parser is given nothing but the bytes, so it must work out the encoding itself. A wrong
// choice shows in the key name as well as in the text, because the accented key would no longer be
// found.
TEST(RegFileEncoding, AllFourByteFormsReadTheSameValues) {
  // "é" and "€" differ in every encoding; the euro sign is 0x80 in Windows-1252.
  const std::string body =
      "\r\n[HKEY_CLASSES_ROOT\\.htm]\r\n@=\"htmlfile\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\Caf\u00e9]\r\n"
      "\"Price\"=\"5 \u20ac\"\r\n"
      "\"Count\"=dword:00000010\r\n"
      "\"Raw\"=hex:de,ad\r\n";
  struct Form {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The last form ends its header in a bare LF while the body uses CR LF, so it also covers line
  // endings that change within a file.
  const Form forms[] = {
      {"REGEDIT4 in Windows-1252", AsWindows1252("REGEDIT4\r\n" + body)},
      {"version 5 in UTF-16LE", AsUtf16Le("Windows Registry Editor Version 5.00\r\n" + body)},
      {"version 5 in UTF-8 with BOM",
       AsUtf8("Windows Registry Editor Version 5.00\r\n" + body, true)},
      {"version 5 in UTF-8", AsUtf8("Windows Registry Editor Version 5.00\n" + body, false)},
  };
  for (const Form& form : forms) {
    // Names the form in any failure message. The ASSERTs below leave the whole test, so after a
    // failed one the remaining forms are not tried.
    SCOPED_TRACE(form.name);
    RegFile file;
    ASSERT_EQ(ParseRegFile(form.bytes, &file), kRegistryOk);
    const RegistryValue* def = Find(file, RegistryRoot::kClassesRoot, u".htm", u"");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->text, u"htmlfile");
    const RegistryValue* price =
        Find(file, RegistryRoot::kCurrentUser, u"Software\\Caf\u00e9", u"price");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->text, u"5 \u20ac");
    const RegistryValue* count =
        Find(file, RegistryRoot::kCurrentUser, u"Software\\Caf\u00e9", u"Count");
    ASSERT_NE(count, nullptr);
    // The digits after dword: are hexadecimal, so 00000010 is 16, not 10.
    EXPECT_EQ(count->dword, 16u);
    const RegistryValue* raw =
        Find(file, RegistryRoot::kCurrentUser, u"Software\\Caf\u00e9", u"Raw");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->data, (std::vector<uint8_t>{0xDE, 0xAD}));
  }
}

// The file is assembled from three pieces because the bytes in the middle are meant to reach the
// parser exactly as listed, not through a conversion from UTF-8 text.
TEST(RegFileEncoding, Windows1252UndefinedBytesAndRegedit4HexText) {
  RegFile file;
  std::vector<uint8_t> bytes = AsWindows1252("REGEDIT4\r\n[HKEY_CURRENT_USER\\T]\r\n\"a\"=\"");
  // 0x81 has no character in Windows-1252 and is expected to come through as U+0081 instead of
  // being dropped or replaced. 0x9F maps to U+0178, and 0xFF keeps its own number as U+00FF.
  bytes.insert(bytes.end(), {0x81, 0x9F, 0xFF});
  const std::vector<uint8_t> rest = AsWindows1252("\"\r\n\"b\"=hex(1):80,41,00\r\n");
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  ASSERT_EQ(ParseRegFile(bytes, &file), kRegistryOk);
  const RegistryValue* a = Find(file, RegistryRoot::kCurrentUser, u"T", u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text, u"\u0081\u0178\u00ff");
  // The three bytes 80,41,00 cannot be whole UTF-16 units. Read as Windows-1252 they are the euro
  // sign, "A" and a terminating zero, which is not part of the text.
  const RegistryValue* b = Find(file, RegistryRoot::kCurrentUser, u"T", u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, RegistryValueKind::kString);
  EXPECT_EQ(b->text, u"\u20acA");  // hex(1) in a REGEDIT4 file is ANSI text
}

TEST(RegFileEncoding, InvalidUtf8BecomesReplacementCharacters) {
  RegFile file;
  std::vector<uint8_t> bytes =
      AsUtf8(std::string(kV5) + "[HKEY_CURRENT_USER\\T]\r\n\"a\"=\"", false);
  // 0xC3 needs a continuation byte and 0x28 is none, so it becomes one replacement character and
  // the "(" survives. 0xE2 0x82 is cut short by the next lead byte and yields two replacements,
  // one for each byte. The last four bytes are valid and give U+1F600, which shows that decoding
  // finds its place again after an error.
  bytes.insert(bytes.end(), {0xC3, 0x28, 0xE2, 0x82, 0xF0, 0x9F, 0x98, 0x80});
  bytes.insert(bytes.end(), {'"', '\r', '\n'});
  ASSERT_EQ(ParseRegFile(bytes, &file), kRegistryOk);
  const RegistryValue* a = Find(file, RegistryRoot::kCurrentUser, u"T", u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text, u"\ufffd(\ufffd\ufffd\U0001F600");
}

// A well-formed section does not make up for a missing header, and text in front of "REGEDIT4" on
// its line spoils it.
TEST(RegFileHeader, MissingOrWrongHeaderIsCorrupt) {
  const char* const texts[] = {
      "",
      "\r\n\r\n",
      "[HKEY_CURRENT_USER\\T]\r\n\"a\"=\"b\"\r\n",
      "REGEDIT5\r\n",
      "Windows Registry Editor Version 6.00\r\n",
      "garbage REGEDIT4\r\n",
  };
  for (const char* text : texts) {
    RegFile file;
    EXPECT_EQ(ParseRegFile(AsUtf8(text, false), &file), kRegistryCorrupt) << text;
    // A rejected file must leave no keys behind, even when the text holds a section that could be
    // parsed.
    EXPECT_TRUE(file.keys.empty());
  }
}

// The three variants cover lower case with trailing blanks, and a blank first line followed by an
// indented header that ends in a tab. Each one must also let the section after it be read, not
// merely be accepted.
TEST(RegFileHeader, HeaderToleratesCaseBlanksAndLeadingBlankLines) {
  for (const char* header :
       {"REGEDIT4", "regedit4  ", "\r\n  Windows Registry Editor Version 5.00\t"}) {
    RegFile file;
    EXPECT_EQ(
        ParseRegFile(AsUtf8(std::string(header) + "\n[HKCU\\T]\n\"a\"=\"b\"\n", false), &file),
        kRegistryOk)
        << header;
    EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"T", u"a"), nullptr) << header;
  }
}

TEST(RegFileHeader, InputAbove16MiBIsParsed) {
  std::vector<uint8_t> bytes = AsUtf8("REGEDIT4\r\n", false);
  // Resizes the whole vector to 17 * 1,048,576 = 17,825,792 bytes, the ten header bytes included.
  // The padding thus forms one huge line of spaces, and the only key comes after it, so finding
  // that key proves the input was read to its end.
  bytes.resize(std::size_t{17} << 20, ' ');
  const std::vector<uint8_t> tail = AsUtf8("\r\n[HKCU\\T]\r\n\"a\"=\"b\"\r\n", false);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  RegFile file;
  ASSERT_EQ(ParseRegFile(bytes, &file), kRegistryOk);
  EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"T", u"a"), nullptr);
}

TEST(RegFileKeys, NamesMatchWithoutRegardToCaseAndRootsHaveShortForms) {
  const RegFile file = ParseText(std::string(kV5) +
                                 "[hkey_current_user\\Software\\MiXeD]\r\n\"Value\"=\"1\"\r\n"
                                 "[HKCR\\.htm]\r\n@=\"x\"\r\n"
                                 "[HKLM\\System]\r\n\"v\"=dword:1\r\n");
  EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"SOFTWARE\\mixed", u"VALUE"), nullptr);
  EXPECT_NE(Find(file, RegistryRoot::kClassesRoot, u".HTM", u""), nullptr);
  EXPECT_NE(Find(file, RegistryRoot::kLocalMachine, u"system", u"V"), nullptr);
  // The same path under another root must not match: the root is part of a key's identity.
  EXPECT_EQ(Find(file, RegistryRoot::kLocalMachine, u"Software\\MiXeD", u"Value"), nullptr);
}

// Only the deepest key is written. Its ancestors exist by implication, and the empty path names a
// root, which exists even when the file has no section below it, as with kUsers.
TEST(RegFileKeys, AncestorsExistAndMissingKeysDoNot) {
  const RegFile file = ParseText(std::string(kV5) + "[HKEY_CURRENT_USER\\A\\B\\C]\r\n");
  EXPECT_TRUE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"A\\B\\C"));
  EXPECT_TRUE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"a\\b"));
  EXPECT_TRUE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"A"));
  EXPECT_TRUE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u""));
  EXPECT_TRUE(RegFileHasKey(file, RegistryRoot::kUsers, u""));
  EXPECT_FALSE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"A\\B\\C\\D"));
  // "A\Bx" and "A\B\C2" resemble written names only as text. Matching an ancestor has to respect
  // the backslash between components, or such names would seem to exist.
  EXPECT_FALSE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"A\\Bx"));
  EXPECT_FALSE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"A\\B\\C2"));
  EXPECT_FALSE(RegFileHasKey(file, RegistryRoot::kClassesRoot, u"A"));
}

// The section in between makes the second [HKCU\T] a reopening of an earlier key. It must add to
// the values already there, so "b" survives while "A" replaces "a" under the same folded name.
TEST(RegFileKeys, LaterLinesOverrideAndSectionsMerge) {
  const RegFile file = ParseText(std::string(kV5) +
                                 "[HKCU\\T]\r\n\"a\"=\"first\"\r\n\"b\"=\"kept\"\r\n"
                                 "[HKCU\\Other]\r\n\"x\"=\"y\"\r\n"
                                 "[HKCU\\T]\r\n\"A\"=\"second\"\r\n");
  const RegistryValue* a = Find(file, RegistryRoot::kCurrentUser, u"T", u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text, u"second");
  // The overriding line also replaces the stored spelling, so the name is now the upper-case one.
  EXPECT_EQ(a->name, u"A");
  EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"T", u"b"), nullptr);
}

// Lines take effect in file order, so a deletion removes what stands above it. Deleting T\Sub
// takes Deep with it and leaves T and Tx alone.
TEST(RegFileKeys, DeletionSyntaxIsApplied) {
  const RegFile file = ParseText(std::string(kV5) +
                                 "[HKCU\\T]\r\n\"gone\"=\"x\"\r\n\"stays\"=\"y\"\r\n"
                                 "[HKCU\\T\\Sub\\Deep]\r\n\"z\"=\"1\"\r\n"
                                 "[HKCU\\Tx]\r\n\"w\"=\"1\"\r\n"
                                 "[HKCU\\T]\r\n\"gone\"=-\r\n"
                                 "[-HKCU\\T\\Sub]\r\n"
                                 "\"orphan\"=\"after a deletion\"\r\n");
  EXPECT_EQ(Find(file, RegistryRoot::kCurrentUser, u"T", u"gone"), nullptr);
  EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"T", u"stays"), nullptr);
  EXPECT_FALSE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"T\\Sub"));
  EXPECT_FALSE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"T\\Sub\\Deep"));
  EXPECT_TRUE(RegFileHasKey(file, RegistryRoot::kCurrentUser, u"Tx"));
  // No key is open after a deletion header. The value that follows must be dropped and not fall
  // back into T, the section that was open just before.
  EXPECT_EQ(Find(file, RegistryRoot::kCurrentUser, u"T", u"orphan"), nullptr);
}

// Three kinds of line have no key to belong to: one before any section, one under an unknown root
// and one under a header without its closing bracket. The last matters most, because it names T,
// and its "b" must not turn up in the real T further down.
TEST(RegFileKeys, ValuesOutsideAKnownKeyAreIgnored) {
  const RegFile file = ParseText(std::string(kV5) +
                                 "\"early\"=\"x\"\r\n"
                                 "[HKEY_NOWHERE\\T]\r\n\"a\"=\"x\"\r\n"
                                 "[HKCU\\T\r\n\"b\"=\"x\"\r\n"
                                 "[HKCU\\T]\r\n; \"c\"=\"commented\"\r\n\"d\"=\"x\"\r\n");
  const auto* values = RegFileKeyValues(file, RegistryRoot::kCurrentUser, u"T");
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ(values->begin()->second.name, u"d");
  // The rejected headers must not leave empty entries in the map either.
  EXPECT_EQ(file.keys.size(), 1u);
}

// The doubled endings produce blank lines, so a lone CR followed by another must count as two
// endings. The last line has no ending at all and still has to be parsed, which the lookup of "b"
// checks.
TEST(RegFileKeys, LineEndingsOfEveryKindSplitLines) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    const std::string e = eol;
    const RegFile file =
        ParseText("REGEDIT4" + e + e + "[HKCU\\T]" + e + "\"a\"=\"1\"" + e + e + "\"b\"=\"2\"");
    EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"T", u"a"), nullptr);
    EXPECT_NE(Find(file, RegistryRoot::kCurrentUser, u"T", u"b"), nullptr);
  }
}

// A quoted empty name and "@" denote the same value, and both are looked up with an empty name.
TEST(RegFileKeys, EmptyNameIsTheDefaultValue) {
  const RegFile file = ParseText(std::string(kV5) + "[HKCU\\T]\r\n\"\"=\"by name\"\r\n");
  const RegistryValue* v = Find(file, RegistryRoot::kCurrentUser, u"T", u"");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->text, u"by name");
}

}  // namespace
}  // namespace kestrel
