// The manifest of the test catalogue, to the character.
#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace kestrel::testing {
namespace {

using ManifestTest = PluginFixture;

// Asks the library for plugin_manifest and compares the whole text with one literal, so element
// order, indentation, attribute order and line ends all count. The test body loads no alias first:
// the manifest comes from the library itself, not from an instance. The fixture supplies Get and
// the conversion that makes a mismatch readable. A change to the test catalogue or to the writer's
// escaping has to be matched here.
TEST_F(ManifestTest, WritesErrorsAndCommandsByTheRules) {
  // Adjacent literals join into one string, so the comments between them add nothing to it.
  // Descriptions are percent-encoded with lower-case hex while spaces stay as they are: "Five."
  // becomes "Five%2e". A default of carriage return and line feed is first written as backslash r,
  // backslash n, and then each backslash becomes %5c, giving "%5cr%5cn". Each parameter here
  // carries either required or default, and an empty default is still written out.
  const std::u16string expected =
      u"<Kestrel>\n"
      u"  <HTTP>\n"
      u"    <errors>\n"
      // Bucket 0 (codes 0 to 15) newest first, then bucket 1; code 3 was
      // registered twice and keeps its place with the later text.
      u"      <error code=\"5\" description=\"Five%2e\"/>\n"
      u"      <error code=\"3\" description=\"Three%2e\"/>\n"
      u"      <error code=\"16\" description=\"Sixteen%2e\"/>\n"
      u"      <error code=\"20\" description=\"Twenty%2e\"/>\n"
      u"      <error code=\"-1\" description=\"The plugin raised an unknown exception%2e\"/>\n"
      u"      <error code=\"-2\" description=\"The plugin alias name specified does not "
      u"exist%2e\"/>\n"
      u"      <error code=\"-3\" description=\"The command specified does not exist%2e\"/>\n"
      u"      <error code=\"-4\" description=\"The plugin raised a %27COM%27 exception%2e\"/>\n"
      u"      <error code=\"-5\" description=\"The command can only be called "
      u"asynchronously%2e\"/>\n"
      u"      <error code=\"-6\" description=\"The command failed to execute due to a temporary "
      u"system resource error%2e\"/>\n"
      u"    </errors>\n"
      u"    <commands>\n"
      u"      <command name=\"throw\" description=\"Throws%2e\">\n"
      u"      </command>\n"
      u"      <command name=\"nothing\" description=\"Does nothing%2e\">\n"
      u"      </command>\n"
      // A binding without a descriptor: the short form.
      u"      <command name=\"bare\" async=\"TRUE\"/>\n"
      u"      <command name=\"echo\" description=\"Echoes its text%2e\" errors=\"3,20\">\n"
      u"        <parameter name=\"text\" description=\"Text to echo%2e\" type=\"IN\" "
      u"default=\"dflt\"/>\n"
      u"        <parameter name=\"out\" description=\"Receives the text%2e\" type=\"OUT\" "
      u"required=\"TRUE\"/>\n"
      u"        <parameter name=\"code\" description=\"\" type=\"IN\" default=\"0\"/>\n"
      u"        <parameter name=\"need\" description=\"A required one%2e\" type=\"IN\" "
      u"required=\"TRUE\"/>\n"
      u"        <parameter name=\"empty\" description=\"Optional%2c empty default%2e\" "
      u"type=\"IN\" default=\"\"/>\n"
      u"      </command>\n"
      u"      <command name=\"wait\" description=\"Waits%2e\">\n"
      u"      </command>\n"
      // An empty command description is left out.
      u"      <command name=\"sequence\">\n"
      u"      </command>\n"
      u"      <command name=\"block\" description=\"Blocks%2e\">\n"
      u"      </command>\n"
      u"      <command name=\"markup\" description=\"Markup %3c%26%3e test%2e\" async=\"TRUE\" "
      u"added=\"3.5 build 331\" deprecated=\"3.2\" replacement=\"echo\" errors=\"3,5,16\">\n"
      // Name XML-escaped; description URL-encoded (UTF-8 bytes); direction 7
      // has no type; default and values control-escaped, then URL-encoded.
      u"        <parameter name=\"a&amp;b\" description=\"Caf%c3%a9 %3cx%3e %22q%22 "
      u"%27a%27%2e\" filespec=\"TRUE\" default=\"%5cr%5cn\" values=\"x%2cy%5ct\"/>\n"
      u"        <parameter name=\"ret\" description=\"\" type=\"OUT\" required=\"TRUE\"/>\n"
      u"      </command>\n"
      u"      <command name=\"count\" description=\"Counts%2e\">\n"
      u"      </command>\n"
      u"      <command name=\"probe\" description=\"Reports an argument%2e\">\n"
      u"        <parameter name=\"name\" description=\"\" type=\"IN\" required=\"TRUE\"/>\n"
      u"        <parameter name=\"value\" description=\"\" type=\"OUT\" required=\"TRUE\"/>\n"
      u"        <parameter name=\"missing\" description=\"\" type=\"OUT\" required=\"TRUE\"/>\n"
      u"        <parameter name=\"opt\" description=\"\" type=\"IN\" default=\"opt%2ddefault\"/>\n"
      u"        <parameter name=\"req\" description=\"\" type=\"IN\" required=\"TRUE\"/>\n"
      u"        <parameter name=\"outOpt\" description=\"\" type=\"OUT\" default=\"never\"/>\n"
      u"        <parameter name=\"path\" description=\"A local file%2e\" type=\"IN\" "
      u"filespec=\"TRUE\" default=\"\"/>\n"
      u"      </command>\n"
      u"    </commands>\n"
      u"  </HTTP>\n"
      u"</Kestrel>\n";
  std::u16string manifest;
  // EXPECT rather than ASSERT: after an error code the comparisons below still run and show what
  // text came back.
  EXPECT_EQ(Get(u"plugin_manifest", &manifest), 0);
  // Compared as UTF-8 first because a failure then prints as legible text; gtest shows char16_t
  // strings in a form that is hard to read at this length.
  EXPECT_EQ(Utf8(manifest), Utf8(expected));
  // The UTF-16 comparison is the exact one: it holds unit for unit, whatever the conversion above
  // does with unusual units.
  EXPECT_EQ(manifest, expected);
}

}  // namespace
}  // namespace kestrel::testing
