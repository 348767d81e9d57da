// Request parsing.
#include "framework/request.h"

#include "framework/decimal.h"
#include "support/text_list.h"
#include "support/wide_text_list.h"

namespace kestrel {

ParsedRequest ParseRequest(const char16_t* request, int length) {
  ParsedRequest parsed;
  // Returns before any unit is read, leaving every field empty.
  if (request == nullptr || length <= 0) return parsed;
  int pos = 0;
  while (pos < length && IsWhiteSpaceUnit(request[pos])) ++pos;
  int start = pos;
  while (pos < length && request[pos] != u'.') ++pos;
  parsed.alias = WideText(request + start, pos - start);
  // Without a "." the alias loop has run to the end, so the command stays empty: "t" gives alias
  // "t"; in "t.echo.x," the command is "echo.x".
  if (pos < length) ++pos;  // the "."
  start = pos;
  while (pos < length && request[pos] != u',') ++pos;
  parsed.command = WideText(request + start, pos - start);
  if (pos < length) ++pos;  // the ","
  while (pos < length && IsWhiteSpaceUnit(request[pos])) ++pos;

  WideTextList items;
  UnpackTextList(request, length, pos, items);
  parsed.returnVariable = items.TakeFront();
  while (items.Count() > 0) {
    WideText name = items.TakeFront();
    WideText value = items.TakeFront();  // a name without a value gets the empty value
    // Repeated names are all kept in order, neither trimmed nor case-folded, so picking among
    // duplicates falls to whoever reads the list.
    parsed.arguments.emplace_back(std::move(name), std::move(value));
  }
  return parsed;
}

}  // namespace kestrel
