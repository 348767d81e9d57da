// XML, URL, UTF-8, hex and base64 encoders.
#include <gtest/gtest.h>

#include "support/encoders.h"
#include "support/tests/test_util.h"

namespace kestrel {
namespace {

using namespace std::string_view_literals;

// Compares the encoders with literal results for ordinary, boundary and null input. The results
// are wide texts, but encoded bytes sit in them one per unit: U+00E9 comes back from XmlEscape and
// Utf8Bytes as the two units 00C3 and 00A9. UrlEncode writes such bytes as percent escapes
// instead, and Base64Encode works on narrow bytes as they are.
TEST(EncodersTest, XmlEscape) {
  struct Case {
    const char16_t* input;
    std::u16string_view output;
  } const cases[] = {
      {u"<a href=\"x\">&'</a>", u"&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
      {u"plain\t\x01 text", u"plain\t\x01 text"},
      {u"\u00e9", u"\u00c3\u00a9"},
      {u"\u20ac", u"\u00e2\u0082\u00ac"},
      {u"\U0001F600", u"\u00ed\u00a0\u00bd\u00ed\u00b8\u0080"},  // each half on its own
      {u"", u""},
      {nullptr, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.input).View(), c.output);
  // The text holds three units, but escaping ends at the NUL, so the '<' behind it is neither
  // escaped nor copied.
  EXPECT_EQ(XmlEscape(Units(u"a\0<"sv)).View(), u"a");
}

// Letters, digits and blanks pass unchanged. The marks - _ ~ and . are escaped too, and the hex
// digits are lower case. A lone surrogate is coded as three bytes, like other units from U+0800
// up.
TEST(EncodersTest, UrlEncode) {
  struct Case {
    const char16_t* input;
    std::u16string_view output;
  } const cases[] = {
      {u"Hello World 09", u"Hello World 09"},
      {u"a-b_c~d.e", u"a%2db%5fc%7ed%2ee"},
      {u"\u00e9", u"%c3%a9"},
      {u"\u20ac", u"%e2%82%ac"},
      {u"%+&=/?\n", u"%25%2b%26%3d%2f%3f%0a"},
      {u"\xd83d", u"%ed%a0%bd"},
      {nullptr, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.input).View(), c.output);
}

TEST(EncodersTest, Utf8Bytes) {
  EXPECT_EQ(Utf8Bytes(u"\u20ac").View(), u"\u00e2\u0082\u00ac");
  EXPECT_EQ(Utf8Bytes(u"A\u00ff\u0800\uffff").View(),
            u"A\u00c3\u00bf\u00e0\u00a0\u0080\u00ef\u00bf\u00bf");
  // The last one-byte unit, then the first and the last two-byte unit. U+0800 in the check above
  // is the first that takes three bytes.
  EXPECT_EQ(Utf8Bytes(u"\u007f\u0080\u07ff").View(), u"\u007f\u00c2\u0080\u00df\u00bf");
  EXPECT_TRUE(Utf8Bytes(static_cast<const char16_t*>(nullptr)).IsEmpty());
}

TEST(EncodersTest, HexEscapeByte) {
  EXPECT_EQ(HexEscapeByte(0x00).View(), u"%00");
  EXPECT_EQ(HexEscapeByte(0x2e).View(), u"%2e");
  EXPECT_EQ(HexEscapeByte(0xAB).View(), u"%ab");
  EXPECT_EQ(HexEscapeByte(0xFF).View(), u"%ff");
}

TEST(EncodersTest, Base64Encode) {
  struct Case {
    const char* input;
    std::u16string_view output;
  } const cases[] = {
      {"", u""},
      {"f", u"Zg=="},
      {"fo", u"Zm8="},
      {"foo", u"Zm9v"},
      {"foob", u"Zm9vYg=="},
      {"fooba", u"Zm9vYmE="},
      {"foobar", u"Zm9vYmFy"},
      {"user:p\xe4ss", u"dXNlcjpw5HNz"},
  };
  // The lengths 1 to 6 cover both kinds of padding and none. The byte 0xE4 is encoded raw, not as
  // UTF-8: E4 73 73 gives "5HNz".
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.input).View(), c.output) << c.input;
  // Bytes with the high bit set reach the last two digits of the alphabet: FB FF 00 splits into
  // 62, 63, 60, 0, which is "+/8A".
  const unsigned char bytes[] = {0xFB, 0xFF, 0x00, 0xBF};
  EXPECT_EQ(Base64Encode(bytes, 4).View(), u"+/8Avw==");
  EXPECT_EQ(Base64Encode(bytes, 2).View(), u"+/8=");
  // A negative length and a null pointer with a positive length both give an empty text.
  EXPECT_TRUE(Base64Encode(bytes, -1).IsEmpty());
  EXPECT_TRUE(Base64Encode(nullptr, 3).IsEmpty());
  EXPECT_TRUE(Base64Encode(static_cast<const char*>(nullptr)).IsEmpty());
}

}  // namespace
}  // namespace kestrel
