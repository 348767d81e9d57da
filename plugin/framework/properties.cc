// Plug-in properties.
#include "framework/properties.h"

#include <type_traits>

#include "framework/decimal.h"
#include "framework/manifest.h"
#include "framework/registration.h"
#include "framework/runtime.h"
#include "support/text_list.h"
#include "support/wide_text_list.h"

namespace kestrel {
namespace {

// Answers property reads and writes by name, ignoring case. GetProperty tries the texts computed
// from the registry first, then the stored properties, then the live numbers of the runtime, so a
// stored property cannot replace a computed text but would hide a number. SetProperty accepts just
// the window and the monikers; the registered properties cannot be changed through it.
bool Is(const WideText& key, const char16_t* name) {
  return key.CompareNoCase(name) == 0;
}

template <typename Table>
WideText JoinKeys(const Table& table, bool publishedNames) {
  WideText joined;
  bool first = true;
  table.ForEach([&](const WideText& key, const auto& value) {
    if (!first) joined.Append(u',');
    first = false;
    // Decided at compile time, since the values of the other tables have no name member to compile
    // against. An empty table gives an empty text.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, CommandBinding>) {
      joined.Append(publishedNames ? value.name : key);
    } else {
      joined.Append(key);
    }
  });
  return joined;
}

}  // namespace

void RegisterPluginProperties() {
  RegisterProperty(u"Plugin_Name", u"HTTP");
  RegisterProperty(u"Plugin_Version", u"45");
  RegisterProperty(u"Plugin_Author", u"Velmora Inc.");
  RegisterProperty(u"Plugin_Description", u"A fully functional HTTP/HTTPS client for Flash.");
}

// Text properties return 0, but a number is both written as text and returned: three pending
// commands give "3" and 3. A result of 1 is thus a count when the text is "1", and an unknown key
// when the text is empty.
std::int32_t GetProperty(Runtime& runtime, const WideText& key, WideText& value) {
  PluginRegistry& registry = runtime.registry;
  if (Is(key, u"Plugin_Commands")) {
    value = JoinKeys(registry.bindingTable, true);
    return 0;
  }
  if (Is(key, u"Plugin_Manifest")) {
    value = BuildManifest(registry);
    return 0;
  }
  if (Is(key, u"Plugin_Aliases")) {
    value = JoinKeys(registry.instanceTable, false);
    return 0;
  }
  if (Is(key, u"Min_Kestrel_Ver")) {
    value = WideText(u"03.01.0000");
    return 0;
  }
  // Keys are stored in upper case, so the lookup has to convert the same way.
  if (auto stored = registry.propertyTable.Find(UpperKey(key))) {
    value = *stored;
    return 0;
  }
  std::int32_t number;
  if (Is(key, u"Plugin_Commands_Pending")) {
    number = runtime.threads.Count();
  } else if (Is(key, u"Plugin_Messages_Pending")) {
    number = runtime.sender.Pending();
  } else if (Is(key, u"Plugin_Window")) {
    number = runtime.window.Number();
  } else {
    value = WideText();
    return 1;
  }
  value = DecimalText(number);
  return number;
}

std::int32_t SetProperty(Runtime& runtime, const WideText& key, const WideText& value) {
  if (Is(key, u"Plugin_Window")) {
    runtime.window.Set(ReadDecimal32(value.Data()));
    return 0;
  }
  if (Is(key, u"Plugin_Moniker")) {
    WideTextList items;
    UnpackTextList(value, 0, items);
    // Items are taken in pairs, name then path: a, p, b stores a with p and b with an empty path.
    while (items.Count() > 0) {
      WideText name = items.TakeFront();
      WideText path = items.TakeFront();  // a missing last path counts as empty
      // An empty name would be a prefix of every argument in ExpandMonikers. Its path has already
      // been taken, so the pairs stay aligned.
      if (!name.IsEmpty()) runtime.registry.monikerTable.Insert(name, path);
    }
    return 0;
  }
  return 1;
}

}  // namespace kestrel
