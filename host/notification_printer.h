// How kestrel-host shows a notification from the plug-in.
#ifndef KESTREL_HOST_NOTIFICATION_PRINTER_H_
#define KESTREL_HOST_NOTIFICATION_PRINTER_H_

#include "host_window.h"

namespace kestrel::host {

// One line per message: "! VARIABLE = "TEXT"", or a description of a message
// that is not a notification. Runs on the window's reader thread.
void PrintNotification(const Notification& notification);

}  // namespace kestrel::host

#endif  // KESTREL_HOST_NOTIFICATION_PRINTER_H_
