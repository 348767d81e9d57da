#include "ui/folder_icon.h"

#include <QColor>
#include <QPainter>
#include <QPolygon>

namespace tapewell {

QPixmap FolderPicture() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  const QColor outline(128, 96, 0);
  // Back of the folder with its tab.
  p.setPen(outline);
  p.setBrush(QColor(230, 180, 40));
  p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
  // Front flap, lighter, opened slightly.
  p.setBrush(QColor(255, 214, 90));
  p.drawPolygon(QPolygon({{1, 13}, {3, 7}, {15, 7}, {14, 13}}));
  return picture;
}

}  // namespace tapewell
