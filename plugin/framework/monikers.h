// Path monikers in filespec arguments.
#ifndef KESTREL_FRAMEWORK_MONIKERS_H_
#define KESTREL_FRAMEWORK_MONIKERS_H_

#include "framework/registry_table.h"
#include "support/wide_text.h"

namespace kestrel {

// The first moniker of the table (enumeration order) whose name equals the
// argument's first n units ignoring ASCII case (n = the name's length) is
// replaced by its path: path, separator, then the argument from index n. The
// separator is "\" unless the path already ends with "\" or the unit at
// index n + 1 of the argument is "\". Without a match the argument is
// returned unchanged.
WideText ExpandMonikers(const RegistryTable<WideText, WideText>& monikers,
                        const WideText& argument);

}  // namespace kestrel

#endif  // KESTREL_FRAMEWORK_MONIKERS_H_
