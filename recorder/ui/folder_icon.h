// The 16 x 16 folder picture of the output-folder button.
#ifndef TAPEWELL_UI_FOLDER_ICON_H_
#define TAPEWELL_UI_FOLDER_ICON_H_

#include <QPixmap>

namespace tapewell {

QPixmap FolderPicture();

}  // namespace tapewell

#endif  // TAPEWELL_UI_FOLDER_ICON_H_
