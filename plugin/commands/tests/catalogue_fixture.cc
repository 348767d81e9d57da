/*
 * Turns the tab-separated fixture into an ExpectedCatalogue and holds the text helpers shared by
 * the tests. The loader splits each line at its tabs, checks the closing ";" and picks the record
 * type by the first field together with the field count. The order of lines matters: parameter and
 * error records do not name their command and attach to the last one read. A line that fits no
 * record is reported as a test failure and reading goes on with the next.
 */
#include "catalogue_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrel::commands::testing {
namespace {

// Empty fields are kept, because records are recognised by their field count: two adjacent tabs
// give an empty field between them.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Empty items are skipped, so "3,,7" gives {3, 7} and an empty list gives no codes; std::stoi
// throws on an item without a leading number.
std::vector<std::int32_t> Codes(const std::string& list) {
  std::vector<std::int32_t> codes;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) codes.push_back(std::stoi(item));
  }
  return codes;
}

std::vector<std::u16string> Names(const std::string& list) {
  std::vector<std::u16string> names;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) names.push_back(U16(item));
  return names;
}

}  // namespace

std::u16string U16(const std::string& ascii) {
  std::u16string out;
  // The loop variable is unsigned so that a byte such as 0xE9 widens to 0x00E9 instead of being
  // sign-extended.
  for (unsigned char c : ascii) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return out;
}

std::u16string Published(const std::u16string& registered) {
  std::u16string out = registered;
  if (!out.empty() && out[0] >= u'A' && out[0] <= u'Z') out[0] = char16_t(out[0] + 32);
  return out;
}

ExpectedCatalogue LoadExpectedCatalogue() {
  ExpectedCatalogue catalogue;
  std::ifstream in(KESTREL_CATALOGUE_FIXTURE, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << KESTREL_CATALOGUE_FIXTURE;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 2 || f.back() != ";") {
      ADD_FAILURE() << "line " << number << " is not a record: " << line;
      continue;
    }
    // With the end mark gone, the counts below still include the kind itself: 7 for a command is
    // the kind and six values.
    f.pop_back();
    const std::string& kind = f[0];
    if (kind == "C" && f.size() == 7) {
      ExpectedCommand c;
      c.name = U16(f[1]);
      c.asyncOnly = f[2] == "1";
      c.added = U16(f[3]);
      c.deprecated = U16(f[4]);
      c.replacement = U16(f[5]);
      c.description = U16(f[6]);
      catalogue.commands.push_back(std::move(c));
    } else if (kind == "P" && f.size() == 8 && !catalogue.commands.empty()) {
      ExpectedParameter p;
      p.name = U16(f[1]);
      p.out = f[2] == "OUT";
      p.optional = f[3] == "1";
      p.defaultValue = U16(f[4]);
      p.values = U16(f[5]);
      p.filespec = f[6] == "1";
      p.description = U16(f[7]);
      catalogue.commands.back().parameters.push_back(std::move(p));
    } else if (kind == "E" && f.size() == 2 && !catalogue.commands.empty()) {
      catalogue.commands.back().errors = Codes(f[1]);
    } else if (kind == "X" && f.size() == 3) {
      catalogue.errorTexts[std::stoi(f[1])] = U16(f[2]);
    } else if (kind == "F" && f.size() == 3) {
      catalogue.frameworkErrors.emplace_back(std::stoi(f[1]), U16(f[2]));
    } else if (kind == "O" && f.size() == 2) {
      catalogue.publishedOrder = Names(f[1]);
    } else if (kind == "R" && f.size() == 3) {
      catalogue.errorLineOrder = Codes(f[1]);
    } else {
      ADD_FAILURE() << "line " << number << " is not understood: " << line;
    }
  }
  EXPECT_EQ(catalogue.commands.size(), 32u);
  return catalogue;
}

}  // namespace kestrel::commands::testing
