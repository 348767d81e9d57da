// Plugin_Commands and Plugin_Manifest of the built libHTTP.so against the
// expected catalogue: every text of every registered command is checked here,
// once, by building the expected manifest from the fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "catalogue_fixture.h"
#include "commands/catalogue.h"
#include "plugin_client.h"

namespace kestrel::commands {
namespace {

using testing::ExpectedCatalogue;
using testing::ExpectedCommand;
using testing::LoadExpectedCatalogue;
using testing::Narrow;
using testing::Published;
using testing::U16;

// Letters, digits and the space stay; every other unit becomes its UTF-8
// bytes as %xx (lower-case hex).
std::u16string UrlEncode(const std::u16string& text) {
  std::u16string out;
  // Takes one byte, 0 to 255, since each half indexes the 16 digits: 0x2C gives "%2c".
  auto byte = [&out](unsigned b) {
    static const char16_t kHex[] = u"0123456789abcdef";
    out += u'%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (char16_t u : text) {
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
        u == u' ') {
      out += u;
    } else if (u < 0x80) {
      byte(u);
    } else if (u < 0x800) {
      // Two bytes for units below 0x800: U+00E9 gives 0xC3 and 0xA9, written "%c3%a9".
      byte(0xC0 | (u >> 6));
      byte(0x80 | (u & 0x3F));
    } else {
      // Three bytes for the rest: U+20AC gives "%e2%82%ac". Units are encoded one at a time, so a
      // surrogate pair comes out as two such groups.
      byte(0xE0 | (u >> 12));
      byte(0x80 | ((u >> 6) & 0x3F));
      byte(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Codes 7 to 13 index the letter table after subtracting 7: a line feed (10) picks index 3 and
// becomes a backslash and 'n'. A backslash already in the text is not doubled. Callers apply this
// before UrlEncode, which then writes the new backslash as "%5c".
std::u16string EscapeControls(const std::u16string& text) {
  static const char16_t kLetters[] = u"abtnvfr";
  std::u16string out;
  for (char16_t u : text) {
    if (u >= 7 && u <= 13) {
      out += u'\\';
      out += kLetters[u - 7];
    } else {
      out += u;
    }
  }
  return out;
}

// The value goes in as it is, so a text that may hold quotes or markup has to pass through
// UrlEncode first.
std::u16string Attr(const std::u16string& name, const std::u16string& value) {
  return u" " + name + u"=\"" + value + u"\"";
}

std::u16string Decimal(std::int32_t n) {
  return U16(std::to_string(n));
}

// Builds the element as exact text, so the order of the attributes and the indentation count as
// much as their values. An empty optional text leaves its whole attribute out.
std::u16string CommandElement(const ExpectedCommand& c) {
  std::u16string line = u"      <command" + Attr(u"name", Published(c.name));
  if (!c.description.empty()) line += Attr(u"description", UrlEncode(c.description));
  if (c.asyncOnly) line += Attr(u"async", u"TRUE");
  if (!c.added.empty()) line += Attr(u"added", c.added);
  if (!c.deprecated.empty()) line += Attr(u"deprecated", c.deprecated);
  // A replacement is written only for a command that is also deprecated; alone it is ignored.
  if (!c.deprecated.empty() && !c.replacement.empty()) {
    line += Attr(u"replacement", c.replacement);
  }
  if (!c.errors.empty()) {
    std::u16string codes;
    // The separator depends on what has been collected so far, so codes 25 and 26 become "25,26"
    // with no leading comma.
    for (std::int32_t code : c.errors) codes += (codes.empty() ? u"" : u",") + Decimal(code);
    line += Attr(u"errors", codes);
  }
  line += u">\n";
  for (const auto& p : c.parameters) {
    line += u"        <parameter" + Attr(u"name", Published(p.name)) +
            Attr(u"description", UrlEncode(p.description)) + Attr(u"type", p.out ? u"OUT" : u"IN");
    if (p.filespec) line += Attr(u"filespec", u"TRUE");
    // A parameter carries either `default` or `required`, never both. An optional one with an
    // empty default still gets default="".
    if (p.optional) {
      line += Attr(u"default", UrlEncode(EscapeControls(p.defaultValue)));
    } else {
      line += Attr(u"required", u"TRUE");
    }
    if (!p.values.empty()) line += Attr(u"values", UrlEncode(EscapeControls(p.values)));
    line += u"/>\n";
  }
  return line + u"      </command>\n";
}

// Compares the catalogue's own spelling, not the published one. The first row with the name
// decides, and a row without an entry counts as not registered.
bool IsRegistered(const std::u16string& registered) {
  for (const CatalogueRow& row : kCatalogueRows) {
    if (row.name == registered) return row.entry != nullptr;
  }
  return false;
}

// GoogleTest builds a new fixture for each test, so each one opens the library and loads the
// expected catalogue afresh. A failed assertion in SetUp keeps the test body from running.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.IsOpen()) << library_.Error();
    ASSERT_TRUE(library_.Error().empty()) << library_.Error();
  }
  testing::LoadedLibrary library_{KESTREL_PLUGIN_LIBRARY};
  ExpectedCatalogue expected_ = LoadExpectedCatalogue();
};

// The commands with a body, in the published order of the full catalogue
// (leaving entries out of a chain keeps the order of the others).
std::vector<const ExpectedCommand*> RegisteredInPublishedOrder(const ExpectedCatalogue& e) {
  // The pointers refer into `e.commands`, so the catalogue must outlive the result. The outer loop
  // over the published names sets the order; the order of `commands` does not matter.
  std::vector<const ExpectedCommand*> out;
  for (const std::u16string& published : e.publishedOrder) {
    for (const ExpectedCommand& c : e.commands) {
      if (Published(c.name) == published && IsRegistered(c.name)) out.push_back(&c);
    }
  }
  return out;
}

TEST_F(ManifestTest, PluginCommandsListsTheRegisteredCommandsInRegistryOrder) {
  std::u16string want;
  for (const ExpectedCommand* c : RegisteredInPublishedOrder(expected_)) {
    want += (want.empty() ? u"" : u",") + Published(c->name);
  }
  testing::PluginClient client(library_.exports());
  // Starts at a value other than the expected 0, so a Get that leaves the result untouched fails
  // the check below.
  std::int32_t result = -100;
  EXPECT_EQ(Narrow(client.Get(u"Plugin_Commands", &result)), Narrow(want));
  EXPECT_EQ(result, 0);
  // The variable name is matched without regard to case.
  EXPECT_EQ(Narrow(client.Get(u"PLUGIN_COMMANDS")), Narrow(want));
}

TEST_F(ManifestTest, ManifestDescribesEveryRegisteredCommandExactly) {
  // Error lines: the codes the registered commands list, in the published
  // order of the full catalogue, then the framework codes.
  std::vector<std::int32_t> listed;
  for (const ExpectedCommand& c : expected_.commands) {
    if (!IsRegistered(c.name)) continue;
    // Codes shared by several commands appear here more than once, which is harmless: the list is
    // only searched, and `errorLineOrder` decides the order of the lines.
    listed.insert(listed.end(), c.errors.begin(), c.errors.end());
  }
  std::u16string want = u"<Kestrel>\n  <HTTP>\n    <errors>\n";
  for (std::int32_t code : expected_.errorLineOrder) {
    if (std::find(listed.begin(), listed.end(), code) == listed.end()) continue;
    want += u"      <error" + Attr(u"code", Decimal(code)) +
            Attr(u"description", UrlEncode(expected_.errorTexts.at(code))) + u"/>\n";
  }
  // Framework codes are written without a filter, whether or not a command lists them.
  for (const auto& [code, text] : expected_.frameworkErrors) {
    want += u"      <error" + Attr(u"code", Decimal(code)) + Attr(u"description", UrlEncode(text)) +
            u"/>\n";
  }
  want += u"    </errors>\n    <commands>\n";
  for (const ExpectedCommand* c : RegisteredInPublishedOrder(expected_)) want += CommandElement(*c);
  want += u"    </commands>\n  </HTTP>\n</Kestrel>\n";

  testing::PluginClient client(library_.exports());
  std::int32_t result = -100;
  const std::u16string manifest = client.Get(u"Plugin_Manifest", &result);
  EXPECT_EQ(result, 0);
  // Line by line first, for a readable difference, then as a whole.
  std::size_t a = 0;
  std::size_t b = 0;
  int line = 1;
  while (a < want.size() && b < manifest.size()) {
    const std::size_t ea = want.find(u'\n', a);
    const std::size_t eb = manifest.find(u'\n', b);
    // When a last line has no line feed, the length computed from npos is huge and substr cuts it
    // at the end of the text.
    ASSERT_EQ(Narrow(manifest.substr(b, eb - b)), Narrow(want.substr(a, ea - a)))
        << "manifest line " << line;
    // Without this stop, npos + 1 would wrap to 0 and the comparison would start over.
    if (ea == std::u16string::npos || eb == std::u16string::npos) break;
    a = ea + 1;
    b = eb + 1;
    ++line;
  }
  // Catches what the loop cannot see: text left over in one string after the other has ended.
  EXPECT_TRUE(manifest == want);
}

}  // namespace
}  // namespace kestrel::commands
