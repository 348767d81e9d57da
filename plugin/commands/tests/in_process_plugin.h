// The plug-in linked into the test executable itself: the exports are called
// directly, and the session record of an alias can be inspected.
#ifndef KESTREL_COMMANDS_TESTS_IN_PROCESS_PLUGIN_H_
#define KESTREL_COMMANDS_TESTS_IN_PROCESS_PLUGIN_H_

#include <memory>
#include <string>

#include "engine/http_session.h"
#include "plugin_client.h"

namespace kestrel::commands::testing {

Exports InProcessExports();

// The session loaded under `alias`, or null.
std::shared_ptr<HttpSession> SessionOf(const std::u16string& alias);

}  // namespace kestrel::commands::testing

#endif  // KESTREL_COMMANDS_TESTS_IN_PROCESS_PLUGIN_H_
