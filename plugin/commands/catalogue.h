// The registration of the command catalogue. kestrel::RegisterCatalogue
// (framework/catalogue.h) is defined here: for every command whose body
// exists, in catalogue order, it registers the descriptor (DescribeCommand
// with the command's setup routine) and then the binding (BindCommand).
//
// Adding a command body is a one-line change in catalogue.cc: put its entry
// function into the command's row of kCatalogueRows in place of nullptr.
#ifndef KESTREL_COMMANDS_CATALOGUE_H_
#define KESTREL_COMMANDS_CATALOGUE_H_

#include <string_view>

#include "commands/catalogue_texts.h"
#include "framework/command_model.h"

namespace kestrel::commands {

// The executable side of one catalogue entry. The row at index i belongs to
// kCatalogueTexts[i]; `name` repeats the registered name as a check.
struct CatalogueRow {
  std::u16string_view name;
  CommandEntry entry;  // null: the body does not exist yet, nothing is registered
  bool asyncOnly;
};

extern const CatalogueRow kCatalogueRows[kCatalogueSize];

// Fills a descriptor from its catalogue record: version flags first, then the
// parameters in order, then the errors in their registration order.
void ApplyCommandText(const CommandText& texts, CommandDescriptor& descriptor);

}  // namespace kestrel::commands

#endif  // KESTREL_COMMANDS_CATALOGUE_H_
