// Reader of catalogue_expected.txt: the expected command catalogue as the
// host must see it, one tab-separated record per line (see the file's head).
#ifndef KESTREL_COMMANDS_TESTS_CATALOGUE_FIXTURE_H_
#define KESTREL_COMMANDS_TESTS_CATALOGUE_FIXTURE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrel::commands::testing {

struct ExpectedParameter {
  std::u16string name;  // registered form
  bool out = false;
  bool optional = false;
  std::u16string defaultValue;
  std::u16string values;
  bool filespec = false;
  std::u16string description;
};

struct ExpectedCommand {
  std::u16string name;  // registered form
  bool asyncOnly = false;
  std::u16string added;
  std::u16string deprecated;
  std::u16string replacement;
  std::u16string description;
  std::vector<ExpectedParameter> parameters;
  std::vector<std::int32_t> errors;  // ascending
};

struct ExpectedCatalogue {
  std::vector<ExpectedCommand> commands;                                 // catalogue order
  std::map<std::int32_t, std::u16string> errorTexts;                     // command codes
  std::vector<std::pair<std::int32_t, std::u16string>> frameworkErrors;  // in published order
  std::vector<std::u16string> publishedOrder;  // Plugin_Commands of the full catalogue
  std::vector<std::int32_t> errorLineOrder;    // command codes of the full manifest
};

// Reads the fixture installed beside the tests; fails the test on a bad line.
ExpectedCatalogue LoadExpectedCatalogue();

// ASCII helpers for building expected texts.
std::u16string U16(const std::string& ascii);
std::string Narrow(const std::u16string& text);  // ASCII only; others as '?'
std::u16string Published(const std::u16string& registered);

}  // namespace kestrel::commands::testing

#endif  // KESTREL_COMMANDS_TESTS_CATALOGUE_FIXTURE_H_
