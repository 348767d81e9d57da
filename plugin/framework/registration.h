// Registration operations of the command catalogue. They are called only while
// the library initialises, from kestrel::RegisterCatalogue (catalogue.h), in
// catalogue order: for each command DescribeCommand first, then BindCommand.
//
//   void SetupHost(CommandDescriptor& d) {
//     AddParameter(d, u"Host", u"Name of the server.", 0, kParameterIn, 0, u"", u"");
//   }
//   DescribeCommand(u"Host", SetupHost, u"Identifies the host server.");
//   BindCommand(u"Host", HostEntry, /*asyncOnly=*/0);
#ifndef KESTREL_FRAMEWORK_REGISTRATION_H_
#define KESTREL_FRAMEWORK_REGISTRATION_H_

#include <cstdint>

#include "framework/command_model.h"
#include "support/wide_text.h"

namespace kestrel {

// Fills a descriptor that DescribeCommand is building.
using SetupRoutine = void (*)(CommandDescriptor& descriptor);

// propertyTable[upper-cased key] = value.
void RegisterProperty(const WideText& key, const WideText& value);

// Creates a descriptor with the published form of `name` and `description`,
// runs `setup` on it (may be null) and stores it under the upper-cased name.
void DescribeCommand(const WideText& name, SetupRoutine setup, const WideText& description);

// Setup-routine operations on the descriptor being built.
// Appends a parameter; its name is published with the first unit lower-cased.
void AddParameter(CommandDescriptor& descriptor, const WideText& name, const WideText& description,
                  std::int32_t filespec, std::int32_t direction, std::int32_t optional,
                  const WideText& defaultValue, const WideText& values);
// Appends an error and sets the plug-in-wide text of `code` (a later
// registration of the same code replaces the text).
void AddError(CommandDescriptor& descriptor, std::int32_t code, const WideText& description);
void SetDeprecated(CommandDescriptor& descriptor, const WideText& replacement,
                   const WideText& release);
void SetAdded(CommandDescriptor& descriptor, const WideText& release);

// Stores the binding (published name, entry, flag) under the command key of
// `name` (trimmed, upper-cased).
void BindCommand(const WideText& name, CommandEntry entry, std::int32_t asyncOnly);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_REGISTRATION_H_
