// Renders the running window, fed by the stand-in recorder, into a PNG:
//   tapewell_snapshot <out.png>
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "tests/recorder_folder.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tapewell_snapshot <out.png>\n");
    return 2;
  }
  // QApplication picks its platform when it is constructed, so the variable must be set before
  // that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name, not the output path. It keeps a reference to this count, which
  // therefore has to outlive `app`.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  // Declared before the form, so the folder is removed only after the form is destroyed.
  tapewell::RecorderFolder folder;
  tapewell::Form1Setup setup;
  setup.program_folder = folder.path();
  setup.args = {"-d", "/home/me/Music", "-name", "Radio-Tapewell", "-tracks", "4", "-step", "50"};
  setup.data_file = folder.data_file();
  tapewell::TForm1 form(setup);
  form.show();
  auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
  // Four rows match the "-tracks" value passed above.
  if (!tapewell::WaitUntil([&] { return list->topLevelItemCount() == 4; }, 8000)) {
    std::fprintf(stderr, "tapewell_snapshot: the stand-in recorder's lines did not arrive\n");
    return 1;
  }
  // Runs the event loop a little longer, so pending layout and painting can finish before the
  // grab.
  QTest::qWait(100);
  if (!form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "tapewell_snapshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
