// The 16 x 16 folder picture of the output-folder button.
#ifndef TAPEWELL_UI_WIN32_FOLDER_ICON_H_
#define TAPEWELL_UI_WIN32_FOLDER_ICON_H_

#include <windows.h>

namespace tapewell {

// A new icon; the caller destroys it with DestroyIcon. Null on failure.
HICON CreateFolderIcon();

}  // namespace tapewell

#endif  // TAPEWELL_UI_WIN32_FOLDER_ICON_H_
