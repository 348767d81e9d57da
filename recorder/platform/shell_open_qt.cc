/*
 * Decodes the path's bytes by Qt's file name rules and opens it as a local file URL.
 */
#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "platform/shell_open.h"

namespace tapewell {

void OpenInShell(const std::string& folder) {
  const QString path = QFile::decodeName(QByteArray::fromStdString(folder));
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tapewell
