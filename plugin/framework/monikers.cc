// Moniker expansion.
#include "framework/monikers.h"

#include <optional>

#include "platform/fs/fs.h"

namespace kestrel {
namespace {

char16_t FoldAscii(char16_t u) {
  return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
}

bool StartsWithNoCase(const WideText& text, const WideText& prefix) {
  const int n = prefix.Length();
  if (text.Length() < n) return false;
  for (int i = 0; i < n; ++i) {
    if (FoldAscii(text.GetAt(i)) != FoldAscii(prefix.GetAt(i))) return false;
  }
  return true;
}

}  // namespace

WideText ExpandMonikers(const RegistryTable<WideText, WideText>& monikers,
                        const WideText& argument) {
  std::optional<std::pair<WideText, WideText>> match;
  for (auto& entry : monikers.Snapshot()) {
    if (StartsWithNoCase(argument, entry.first)) {
      match = std::move(entry);
      break;
    }
  }
  if (!match) return argument;
  const WideText& path = match->second;
  const int n = match->first.Length();
  // The platform's folder separator ("/" here).
  const char16_t separator = fs::kSeparator;
  const bool pathEndsWithSeparator = path.GetAt(path.Length() - 1) == separator;
  // The unit at n + 1, the second unit after the moniker name (GetAt answers
  // 0 past the end, which is not a separator).
  const bool argumentHasSeparator = argument.GetAt(n + 1) == separator;
  WideText expanded(path);
  if (!pathEndsWithSeparator && !argumentHasSeparator) expanded.Append(separator);
  expanded.Append(argument.Mid(n));
  return expanded;
}

}  // namespace kestrel
