// Notification lines.
#include "notification_printer.h"

#include <cstdio>

#include "output.h"
#include "text.h"

namespace kestrel::host {

// Formats a notification as one line: a well-formed pair by name and text, anything else with its
// message number in hex, such as 0x4A, and its whole payload.
void PrintNotification(const Notification& n) {
  if (n.wellFormed) {
    PrintLine("! " + ToUtf8(n.variable) + " = " + Quoted(n.text));
    return;
  }
  char message[16];
  std::snprintf(message, sizeof message, "0x%X", static_cast<unsigned>(n.message));
  PrintLine(std::string("? message ") + message + (n.tagged ? " with a malformed pair: " : ": ") +
            Quoted(n.payload));
}

}  // namespace kestrel::host
