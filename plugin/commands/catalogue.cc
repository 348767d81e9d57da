/*
 * Registers the plug-in's commands with the framework by joining two tables index by index: the
 * rows here hold the function and the asynchronous-only flag, kCatalogueTexts holds the
 * descriptions. RegisterCatalogue walks both, describes a command and then binds its function
 * under the same name. The description comes with a setup routine made for that index, which
 * passes the text record to ApplyCommandText to fill the descriptor. A new command therefore needs
 * its row and its text at the same position.
 */
#include "commands/catalogue.h"

#include <array>
#include <cstddef>
#include <utility>

#include "commands/config_commands.h"
#include "commands/query_commands.h"
#include "engine/engine_commands.h"
#include "framework/catalogue.h"
#include "framework/registration.h"

namespace kestrel::commands {

// One row per command in catalogue order. The engine's bodies replace the
// nullptr entries as they are written.
const CatalogueRow kCatalogueRows[kCatalogueSize] = {
    {u"AuthPswd", AuthPswd, false},
    {u"AuthUser", AuthUser, false},
    {u"BufferSize", BufferSize, false},
    {u"GetBuffer", engine::GetBufferCommand, false},
    {u"GetContentLength", engine::GetContentLengthCommand, true},
    {u"GetDefaultBrowser", GetDefaultBrowser, false},
    {u"GetDefaultProxyPort", GetDefaultProxyPort, false},
    {u"GetDefaultProxyServer", GetDefaultProxyServer, false},
    {u"GetHeaders", engine::GetHeadersCommand, true},
    {u"GetLastResponse", engine::GetLastResponseCommand, false},
    {u"Headers", Headers, false},
    {u"Host", Host, false},
    {u"Local", Local, false},
    {u"Method", Method, false},
    {u"Port", Port, false},
    {u"Protocol", Protocol, false},
    {u"ProxyPort", ProxyPort, false},
    {u"ProxyPswd", ProxyPswd, false},
    {u"ProxyServer", ProxyServer, false},
    {u"ProxyUser", ProxyUser, false},
    {u"ReadChunk", engine::ReadChunkCommand, true},
    {u"Request", Request, false},
    {u"InputFile", InputFile, false},
    {u"Resource", Resource, false},
    {u"AutoEncodeResource", AutoEncodeResource, false},
    {u"SetOption", SetOption, false},
    {u"Start", engine::StartCommand, false},
    {u"Stop", engine::StopCommand, false},
    {u"UserAgent", UserAgent, false},
    {u"SetNotify", engine::SetNotifyCommand, false},
    {u"ClearNotify", engine::ClearNotifyCommand, false},
    {u"Read", engine::ReadCommand, true},
};

namespace {

// Passes the length along with the pointer, as a view need not end in a zero.
WideText Text(std::u16string_view view) {
  return WideText(view.data(), static_cast<int>(view.size()));
}

// DescribeCommand takes a plain function, so each catalogue index gets its own
// setup routine that applies the record at that index.
template <std::size_t I>
void SetupAt(CommandDescriptor& descriptor) {
  // The index is part of the function's type, so the routine finds its record without being handed
  // any other data.
  ApplyCommandText(*kCatalogueTexts[I], descriptor);
}

// Expands the index list into one function pointer per index: for 0, 1, 2 the array is
// {&SetupAt<0>, &SetupAt<1>, &SetupAt<2>}.
template <std::size_t... I>
constexpr std::array<SetupRoutine, sizeof...(I)> MakeSetups(std::index_sequence<I...>) {
  return {&SetupAt<I>...};
}

// Built at compile time, so it does not depend on the order in which static objects are
// initialised.
constexpr std::array<SetupRoutine, kCatalogueSize> kSetups =
    MakeSetups(std::make_index_sequence<kCatalogueSize>{});

}  // namespace

// Copies one text record into the descriptor. An empty `deprecated` or `added` text means the
// command has no such note, and a replacement is passed on only together with a deprecation.
void ApplyCommandText(const CommandText& texts, CommandDescriptor& descriptor) {
  if (!texts.deprecated.empty()) {
    SetDeprecated(descriptor, Text(texts.replacement), Text(texts.deprecated));
  }
  if (!texts.added.empty()) SetAdded(descriptor, Text(texts.added));
  // Parameters are added in the order of the record.
  for (const ParameterText& p : texts.parameters) {
    AddParameter(descriptor, Text(p.name), Text(p.description), p.filespec ? 1 : 0,
                 p.direction == Direction::kOut ? kParameterOut : kParameterIn, p.optional ? 1 : 0,
                 Text(p.defaultValue), Text(p.values));
  }
  // Records list bare codes; the wording comes from ErrorTextOf, so commands that share a code
  // share its text.
  for (const std::int32_t code : texts.errors) {
    AddError(descriptor, code, Text(ErrorTextOf(code)));
  }
}

}  // namespace kestrel::commands

namespace kestrel {

void RegisterCatalogue() {
  for (std::size_t i = 0; i < commands::kCatalogueSize; ++i) {
    const commands::CatalogueRow& row = commands::kCatalogueRows[i];
    const commands::CommandText& texts = *commands::kCatalogueTexts[i];
    // Leaves out a command without a function. The name check keeps a function from being bound
    // under another command's description when the two tables are out of step; such a row is
    // skipped without a message.
    if (row.entry == nullptr || row.name != texts.name) continue;
    const WideText name = commands::Text(texts.name);
    DescribeCommand(name, commands::kSetups[i], commands::Text(texts.description));
    BindCommand(name, row.entry, row.asyncOnly ? 1 : 0);
  }
}

}  // namespace kestrel
