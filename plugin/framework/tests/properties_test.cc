// Exports, properties, aliases and the registry order, through the real
// exports of the test plug-in.
#include <gtest/gtest.h>

#include "packed_list.h"
#include "plugin_fixture.h"

namespace kestrel::testing {
namespace {

using PropertiesTest = PluginFixture;

// The bucket of a text key: h = h * 33 + unit, unsigned 32-bit, mod 17.
std::uint32_t Bucket(const std::u16string& key) {
  std::uint32_t h = 0;
  for (char16_t u : key) h = h * 33u + u;
  return h % 17u;
}

TEST_F(PropertiesTest, KeysIgnoreCaseAndAnswerTheRegisteredValues) {
  struct Case {
    std::u16string key;
    std::u16string value;
  };
  const Case cases[] = {
      {u"Plugin_Name", u"HTTP"},
      {u"plugin_name", u"HTTP"},
      {u"PLUGIN_NAME", u"HTTP"},
      {u"Plugin_Version", u"45"},
      {u"pLUGIN_aUTHOR", u"Velmora Inc."},
      {u"Plugin_Description", u"A fully functional HTTP/HTTPS client for Flash."},
      {u"min_kestrel_ver", u"03.01.0000"},
  };
  for (const Case& c : cases) {
    std::u16string value;
    EXPECT_EQ(Get(c.key, &value), 0) << Utf8(c.key);
    EXPECT_EQ(value, c.value) << Utf8(c.key);
  }
}

TEST_F(PropertiesTest, UnknownKeysAnswerEmptyAndOne) {
  for (std::u16string key : {u"Plugin_Moniker", u" Plugin_Name", u"Nothing", u""}) {
    std::u16string value = u"unchanged";
    EXPECT_EQ(Get(key, &value), 1) << Utf8(key);
    EXPECT_EQ(value, u"") << Utf8(key);
  }
  EXPECT_EQ(Set(u"Plugin_Name", u"x"), 1);
  std::u16string name;
  Get(u"Plugin_Name", &name);
  EXPECT_EQ(name, u"HTTP");
}

TEST_F(PropertiesTest, GetReleasesTheOldStringOfTheSlot) {
  // With an old string in the slot (freed by the plug-in; the sanitizer
  // build catches a leak or a double free) and with a null slot.
  SysString slot = SysAllocString(u"old text");
  EXPECT_EQ(plugin_.Exports().get(u"Plugin_Version", &slot), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::u16string(slot, SysStringLen(slot)), u"45");
  SysFreeString(slot);
  slot = nullptr;
  EXPECT_EQ(plugin_.Exports().get(u"Nope", &slot), 1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(SysStringLen(slot), 0u);
  SysFreeString(slot);
}

TEST_F(PropertiesTest, WindowIsReadAsADecimalNumber) {
  struct Case {
    std::u16string text;
    std::int32_t value;
  };
  const Case cases[] = {{u"  1234abc", 1234},
                        {u"-17", -17},
                        {u"+5", 5},
                        {u"abc", 0},
                        {u"", 0},
                        {u"\t\n42", 42},
                        {u"99999999999", 2147483647}};
  for (const Case& c : cases) {
    EXPECT_EQ(Set(u"plugin_window", c.text), 0);
    std::u16string value;
    EXPECT_EQ(Get(u"Plugin_Window", &value), c.value) << Utf8(c.text);
    std::string digits = std::to_string(c.value);
    EXPECT_EQ(value, std::u16string(digits.begin(), digits.end()));
  }
}

TEST_F(PropertiesTest, PendingCountsAreZeroWhenIdle) {
  std::u16string value;
  EXPECT_EQ(Get(u"Plugin_Commands_Pending", &value), 0);
  EXPECT_EQ(value, u"0");
  EXPECT_EQ(Get(u"plugin_messages_pending", &value), 0);
  EXPECT_EQ(value, u"0");
}

TEST_F(PropertiesTest, CommandsAreListedInBucketOrder) {
  // Buckets of the upper-cased names: THROW 0, NOTHING 2, BARE 3, ECHO 5,
  // SEQUENCE and then WAIT 6 (the later first), BLOCK 9, MARKUP 10, COUNT 11,
  // PROBE 12.
  EXPECT_EQ(Bucket(u"WAIT"), Bucket(u"SEQUENCE"));
  std::u16string commands;
  EXPECT_EQ(Get(u"Plugin_Commands", &commands), 0);
  EXPECT_EQ(commands, u"throw,nothing,bare,echo,wait,sequence,block,markup,count,probe");
}

TEST_F(PropertiesTest, AliasesAreKeyedTrimmedAndUpperCased) {
  std::u16string aliases = u"x";
  EXPECT_EQ(Get(u"Plugin_Aliases", &aliases), 0);
  EXPECT_EQ(aliases, u"");
  // "WEB" falls in bucket 16, "DATA FEED" in bucket 14.
  ASSERT_EQ(Bucket(u"WEB"), 16u);
  ASSERT_EQ(Bucket(u"DATA FEED"), 14u);
  EXPECT_EQ(Load(u"web"), 0);
  EXPECT_EQ(Load(u"  Data Feed \t"), 0);
  EXPECT_EQ(Get(u"Plugin_Aliases", &aliases), 0);
  EXPECT_EQ(aliases, u"DATA FEED,WEB");
}

TEST_F(PropertiesTest, CollidingAliasesAreBothKeptTheLaterFirst) {
  // "A" (65) and "R" (82) both fall in bucket 14; "Q" (81) in 13.
  ASSERT_EQ(Bucket(u"A"), Bucket(u"R"));
  ASSERT_LT(Bucket(u"Q"), Bucket(u"A"));
  EXPECT_EQ(Load(u"a"), 0);
  EXPECT_EQ(Load(u"r"), 0);
  EXPECT_EQ(Load(u"q"), 0);
  std::u16string aliases;
  Get(u"Plugin_Aliases", &aliases);
  EXPECT_EQ(aliases, u"Q,R,A");
  // Loading "a" again removes the old instance and stores a new one, which
  // goes to the front of its chain.
  EXPECT_EQ(Load(u" A "), 0);
  Get(u"Plugin_Aliases", &aliases);
  EXPECT_EQ(aliases, u"Q,A,R");
  EXPECT_EQ(Unload(u"r"), 0);
  EXPECT_EQ(Unload(u"R"), 1);
  Get(u"Plugin_Aliases", &aliases);
  EXPECT_EQ(aliases, u"Q,A");
}

TEST_F(PropertiesTest, ReplacedMonikersKeepTheirPlace) {
  // "A" and "AO" share bucket 14, so "AO" (stored later) comes first and
  // wins for an argument that both match. Replacing the path of "A" must
  // keep it behind "AO".
  ASSERT_EQ(Bucket(u"A"), Bucket(u"AO"));
  EXPECT_EQ(Load(u"t"), 0);
  auto expand = [&](const std::u16string& path) {
    std::u16string reply;
    EXPECT_EQ(DispatchSync(
                  Request(u"t.probe", u"", {{u"name", u"path"}, {u"path", path}, {u"value", u"v"}}),
                  &reply),
              0);
    return reply;
  };
  EXPECT_EQ(Set(u"Plugin_Moniker", host::Pack({u"A", u"/a", u"AO", u"/ao"})), 0);
  EXPECT_EQ(expand(u"AOx"), host::Pack({u"v", u"/ao/x"}));
  EXPECT_EQ(Set(u"Plugin_Moniker", host::Pack({u"A", u"/a2"})), 0);
  EXPECT_EQ(expand(u"AOx"), host::Pack({u"v", u"/ao/x"}));
  EXPECT_EQ(expand(u"Ax"), host::Pack({u"v", u"/a2/x"}));
  // Names are stored exactly as given: "ao" is another entry (bucket 14
  // too, now in front), and matching ignores case.
  EXPECT_EQ(Set(u"Plugin_Moniker", host::Pack({u"ao", u"/lower"})), 0);
  EXPECT_EQ(expand(u"AOx"), host::Pack({u"v", u"/lower/x"}));
}

TEST_F(PropertiesTest, MonikersArePairsAndEmptyNamesAreSkipped) {
  EXPECT_EQ(Load(u"t"), 0);
  // name, path, empty name, path: one moniker.
  EXPECT_EQ(Set(u"Plugin_Moniker", host::Pack({u"base", u"/app", u"", u"/other"})), 0);
  std::u16string reply;
  auto probe = [&](const std::u16string& path) {
    EXPECT_EQ(DispatchSync(
                  Request(u"t.probe", u"", {{u"name", u"path"}, {u"path", path}, {u"value", u"v"}}),
                  &reply),
              0);
    std::vector<std::u16string> items;
    EXPECT_TRUE(host::Unpack(reply, 0, &items));
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
      if (items[i] == u"v") return items[i + 1];
    }
    return std::u16string(u"<no value>");
  };
  EXPECT_EQ(probe(u"base/x.txt"), u"/app//x.txt");
  EXPECT_EQ(probe(u"/other"), u"/other");  // the empty name was skipped
  // A later Set replaces the path of the same name; a second moniker joins.
  EXPECT_EQ(Set(u"Plugin_Moniker", host::Pack({u"base", u"/new/", u"tmp"})), 0);
  EXPECT_EQ(probe(u"base/x.txt"), u"/new//x.txt");
  // "tmp" came with a missing, so empty, path: the separator alone.
  EXPECT_EQ(probe(u"tmp"), u"/");
  EXPECT_EQ(probe(u"TMP/y"), u"//y");
}

TEST_F(PropertiesTest, LoadingTwiceGivesOneFreshInstance) {
  EXPECT_EQ(Load(u"web"), 0);
  EXPECT_EQ(Load(u"WEB"), 0);
  std::u16string aliases;
  Get(u"Plugin_Aliases", &aliases);
  EXPECT_EQ(aliases, u"WEB");
  EXPECT_EQ(Unload(u"Web"), 0);
  EXPECT_EQ(Unload(u"web"), 1);
  EXPECT_EQ(Unload(u"never"), 1);
}

}  // namespace
}  // namespace kestrel::testing
