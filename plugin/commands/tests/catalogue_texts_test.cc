// The catalogue's own tables against the expected catalogue, for all 32
// commands (also those whose bodies are not registered yet), and the orders
// the registry will publish once every command is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "catalogue_fixture.h"
#include "commands/catalogue.h"
#include "commands/catalogue_texts.h"
#include "framework/registry_table.h"

namespace kestrel::commands {
namespace {

using testing::ExpectedCatalogue;
using testing::LoadExpectedCatalogue;
using testing::Narrow;

std::u16string Str(std::u16string_view view) {
  return std::u16string(view);
}

// Texts, rows and expected commands are walked by one index, so an entry inserted into just one of
// them shows up as name mismatches from that position on.
TEST(CatalogueTexts, EveryCommandMatchesTheExpectedCatalogue) {
  const ExpectedCatalogue expected = LoadExpectedCatalogue();
  // This has to be an ASSERT: the loop indexes expected.commands up to kCatalogueSize and would
  // run past the end of a shorter list.
  ASSERT_EQ(expected.commands.size(), kCatalogueSize);
  for (std::size_t i = 0; i < kCatalogueSize; ++i) {
    const CommandText& texts = *kCatalogueTexts[i];
    const auto& want = expected.commands[i];
    SCOPED_TRACE(Narrow(want.name));
    EXPECT_EQ(Str(texts.name), want.name);
    EXPECT_EQ(Str(texts.description), want.description);
    EXPECT_EQ(Str(texts.added), want.added);
    EXPECT_EQ(Str(texts.deprecated), want.deprecated);
    EXPECT_EQ(Str(texts.replacement), want.replacement);
    ASSERT_EQ(texts.parameters.size(), want.parameters.size());
    for (std::size_t p = 0; p < texts.parameters.size(); ++p) {
      const ParameterText& got = texts.parameters[p];
      const auto& w = want.parameters[p];
      SCOPED_TRACE(Narrow(w.name));
      EXPECT_EQ(Str(got.name), w.name);
      EXPECT_EQ(got.direction == Direction::kOut, w.out);
      EXPECT_EQ(got.optional, w.optional);
      EXPECT_EQ(Str(got.defaultValue), w.defaultValue);
      EXPECT_EQ(Str(got.values), w.values);
      EXPECT_EQ(got.filespec, w.filespec);
      EXPECT_EQ(Str(got.description), w.description);
    }
    // The table keeps its codes in registration order while the fixture lists them ascending, so a
    // sorted copy is compared: {3, 6, 7, 24, 13, 23} becomes {3, 6, 7, 13, 23, 24}.
    std::vector<std::int32_t> codes(texts.errors.begin(), texts.errors.end());
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, want.errors);

    const CatalogueRow& row = kCatalogueRows[i];
    EXPECT_EQ(Str(row.name), want.name) << "row " << i << " is out of step with the texts";
    EXPECT_EQ(row.asyncOnly, want.asyncOnly);
  }
}

TEST(CatalogueTexts, EveryErrorCodeHasItsOneText) {
  const ExpectedCatalogue expected = LoadExpectedCatalogue();
  // Codes without an entry in the fixture must give an empty text, so a text added to the
  // catalogue alone fails here as well, provided its code lies in this range.
  for (std::int32_t code = -10; code <= 40; ++code) {
    const auto it = expected.errorTexts.find(code);
    const std::u16string want = it == expected.errorTexts.end() ? u"" : it->second;
    EXPECT_EQ(Str(ErrorTextOf(code)), want) << "code " << code;
  }
}

// The error table is a RegistryTable keyed by code: the full manifest's error
// lines follow from the order in which the setup routines register codes.
TEST(CatalogueTexts, FullRegistrationPublishesErrorsInTheExpectedOrder) {
  const ExpectedCatalogue expected = LoadExpectedCatalogue();
  // The keys are unsigned, so a code of -1 would be held as 4294967295; the cast back while
  // reading the snapshot restores the sign. The stored 0 is a filler, as just the order of the
  // keys is compared.
  RegistryTable<std::uint32_t, int> errors;
  for (const CommandText* texts : kCatalogueTexts) {
    for (std::int32_t code : texts->errors) errors.Insert(static_cast<std::uint32_t>(code), 0);
  }
  std::vector<std::int32_t> order;
  for (const auto& [code, unused] : errors.Snapshot()) order.push_back(std::int32_t(code));
  EXPECT_EQ(order, expected.errorLineOrder);

  // The one order the catalogue gives explicitly.
  const CommandText* contentLength = FindCommandSpec(u"GetContentLength");
  ASSERT_NE(contentLength, nullptr);
  // The first test sorts the codes and so cannot notice a changed order within a command; here 24
  // has to stay ahead of 13.
  EXPECT_EQ(std::vector<std::int32_t>(contentLength->errors.begin(), contentLength->errors.end()),
            (std::vector<std::int32_t>{3, 6, 7, 24, 13, 23}));
}

TEST(CatalogueTexts, FullRegistrationPublishesCommandsInTheExpectedOrder) {
  const ExpectedCatalogue expected = LoadExpectedCatalogue();
  RegistryTable<WideText, WideText> bindings;
  for (const CommandText* texts : kCatalogueTexts) {
    // The length is passed along because a string view need not end in a NUL.
    const WideText name(texts->name.data(), static_cast<int>(texts->name.size()));
    bindings.Insert(CommandKey(name), PublishedName(name));
  }
  std::vector<std::u16string> order;
  for (const auto& [key, published] : bindings.Snapshot()) {
    order.emplace_back(published.View());
  }
  EXPECT_EQ(order, expected.publishedOrder);
}

}  // namespace
}  // namespace kestrel::commands
