// URL decoding and percent sequences, malformed input included.
#include <gtest/gtest.h>

#include "support/encoders.h"
#include "support/tests/test_util.h"

namespace kestrel {
namespace {

// Decodes percent escapes to UTF-16 units and checks how far malformed input is still used.
// Escapes that form a UTF-8 sequence become one unit; when a sequence is broken, its lead byte
// stands for itself as a unit and decoding goes on behind that escape. UrlDecode is tested on
// whole texts, with and without UrlEncode before it. DecodePercentSequence is tested alone for the
// unit it returns and the distance it moves the pointer.
TEST(UrlDecodeTest, Cases) {
  struct Case {
    const char* name;
    const char16_t* input;
    std::u16string_view output;
  } const cases[] = {
      {"low escape, lower case", u"%2e%7e", u".~"},
      {"low escape, upper case", u"%2E%7E%4a", u".~J"},
      {"plus is blank", u"a+b", u"a b"},
      {"utf-8 two bytes", u"%c3%a9", u"\u00e9"},
      {"utf-8 upper case digits", u"%C3%A9", u"\u00e9"},
      {"latin-1 fallback", u"%e9", u"\u00e9"},
      {"utf-8 three bytes", u"%e2%82%ac", u"\u20ac"},
      {"four bytes keep low 16 bits", u"%f0%9f%98%80", u"\uf600"},
      {"percent then two non-digits", u"%zz", u"%zz"},
      {"percent at end", u"ab%", u"ab%"},
      {"single digit escape", u"%4g", u"\u0004g"},
      {"single digit at end", u"%4", u"\u0004"},
      {"lone continuation", u"%80x", u"\u0080x"},
      {"lead then plain text", u"%c3x", u"\u00c3x"},
      {"lead then low escape", u"%c3%41", u"\u00c3A"},
      {"truncated three-byte", u"%e2%82", u"\u00e2\u0082"},
      {"broken second continuation", u"%e2%82%41", u"\u00e2\u0082A"},
      {"lead then single-digit escape", u"%c3%a", u"\u00c3\u000a"},
      {"invalid lead f8", u"%f8%80", u"\u00f8\u0080"},
      {"nul escape ends nothing", u"a%00b", std::u16string_view(u"a\0b", 3)},
      {"plain unicode copied", u"\u0416\U0001F600", u"\u0416\U0001F600"},
      {"lone surrogate copied", u"\xdc00", u"\xdc00"},
      {"double percent", u"%%41", u"%A"},
      {"empty", u"", u""},
      {"null", nullptr, u""},
  };
  // In "%4g" one digit is enough and gives U+0004. In "%%41" the first percent sign has no digit
  // behind it and stays, then "%41" gives 'A'. The four-byte case codes U+1F600, of which F600 is
  // kept.
  for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.input).View(), c.output) << c.name;
}

TEST(UrlDecodeTest, RoundTripsUrlEncode) {
  // The plus sign survives because UrlEncode writes it as %2b; a bare one would come back as a
  // blank.
  const char16_t* samples[] = {u"name=J\u00f6rg & co. 100%", u"\u20ac\u0800\u07ff\u0080", u"a+b c"};
  for (const char16_t* s : samples) EXPECT_EQ(UrlDecode(UrlEncode(s)).View(), s);
}

TEST(UrlDecodeTest, DecodePercentSequenceAdvances) {
  struct Case {
    const char16_t* input;
    char16_t unit;
    int advance;
  } const cases[] = {
      {u"%41rest", u'A', 3}, {u"%c3%a9rest", 0x00e9, 6}, {u"%zz", u'%', 1}, {u"%", u'%', 1},
      {u"%4z", 4, 2},        {u"%e9%41", 0x00e9, 3},     {u"x", u'x', 1},   {u"", 0, 0},
  };
  for (const auto& c : cases) {
    // The call moves the pointer it is given, so a copy is passed and the distance measured from
    // the original. "%e9%41" moves by 3 only, since 0x41 continues no sequence, and the empty text
    // by 0, which keeps the pointer on the terminator.
    const char16_t* p = c.input;
    // The cast prints the address; C++20 streams do not accept char16_t pointers.
    EXPECT_EQ(DecodePercentSequence(p), c.unit) << static_cast<const void*>(c.input);
    EXPECT_EQ(p - c.input, c.advance);
  }
}

}  // namespace
}  // namespace kestrel
