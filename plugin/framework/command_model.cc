// Look-ups on the command model.
#include "framework/command_model.h"

namespace kestrel {

// Finds a parameter by name and derives the published spelling of a registered name. The search
// runs in registration order, and the returned pointer is good only while the descriptor lives.
const ParameterDescriptor* CommandDescriptor::FindParameter(const WideText& parameterName) const {
  for (const ParameterDescriptor& parameter : parameters) {
    if (parameter.name.CompareNoCase(parameterName) == 0) return &parameter;
  }
  return nullptr;
}

WideText PublishedName(const WideText& registered) {
  WideText published(registered);
  char16_t first = published.GetAt(0);
  // For Echo, 'E' is 69 and 69 + 32 = 101 is 'e', giving echo; other first units stay.
  if (first >= u'A' && first <= u'Z') published.SetAt(0, static_cast<char16_t>(first + 32));
  return published;
}

}  // namespace kestrel
