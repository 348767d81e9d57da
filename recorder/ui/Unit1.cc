#include "ui/Unit1.h"

#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QString>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/display_text.h"
#include "ui/folder_icon.h"

namespace tapewell {
namespace {

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

struct ColumnBounds {
  const char* caption;
  int min_width;
  int max_width;
};
constexpr ColumnBounds kColumns[] = {{"Status", 50, 80}, {"Name", 200, 300}, {"Size", 30, 40}};

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QRect place) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  return label;
}

// The Size cell keeps the recorder's bytes as data and shows them without
// the padding, right-aligned, the whole text as its tooltip.
constexpr int kSizeColumn = 2;
constexpr int kStoredSize = Qt::UserRole;

void SetSizeCell(QTreeWidgetItem* item, const std::string& size) {
  const QString stored = Text(size);
  item->setData(kSizeColumn, kStoredSize, stored);
  item->setText(kSizeColumn, Text(std::string(SizeCellText(size))));
  item->setToolTip(kSizeColumn, stored);
  item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
}

QLineEdit* MakeEdit(QGroupBox* group, const char* name, int left, int top) {
  auto* edit = new QLineEdit(group);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setGeometry(QRect(kGroupBoxClientOrigin + QPoint(left, top), QSize(224, 24)));
  return edit;
}

}  // namespace

TForm1::TForm1(Form1Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      args_(std::move(setup.args)),
      controller_(*this, loop_,
                  ControllerSetup{std::move(setup.program_folder), std::move(setup.data_file),
                                  std::move(setup.open_folder), std::move(setup.recorder),
                                  std::move(setup.start_failure_hint)}) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Record"));
  setFixedSize(kClientWidth, kClientHeight);  // minimum and maximum equal
  QFont font(QStringLiteral("Arial"));        // fontconfig's Arial alias where Arial is missing
  font.setPixelSize(13);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  setPalette(palette);
  CreateControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

TForm1::~TForm1() {
  if (signals_fd_ >= 0) loop_.Unwatch(signals_fd_);
  controller_.FormDestroy();
}

void TForm1::CreateControls() {
  GroupBox1 = new QGroupBox(QStringLiteral("Basic Info"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 328, 152);
  const QPoint c = kGroupBoxClientOrigin;
  Label3 = MakeLabel(GroupBox1, "Label3", "Stream: ", QRect(c + QPoint(6, 7), QSize(51, 17)));
  Edit2 = MakeEdit(GroupBox1, "Edit2", 94, 0);
  Edit3 = MakeEdit(GroupBox1, "Edit3", 94, 32);
  Label5 = MakeLabel(GroupBox1, "Label5", "Bitrate:", QRect(c + QPoint(6, 71), QSize(43, 17)));
  Edit4 = MakeEdit(GroupBox1, "Edit4", 94, 64);
  Edit5 = MakeEdit(GroupBox1, "Edit5", 94, 96);
  Label6 =
      MakeLabel(GroupBox1, "Label6", "Meta interval:", QRect(c + QPoint(6, 103), QSize(78, 17)));
  // On the window itself, beside Edit3.
  Label4 = MakeLabel(this, "Label4", "Server name: ", QRect(16, 64, 81, 17));
  Label7 = MakeLabel(this, "Label7", "Tracks", QRect(20, 160, 40, 17));

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setGeometry(8, 184, 328, 112);
  ListView1->setColumnCount(3);
  QStringList captions;
  for (const ColumnBounds& col : kColumns) captions << QString::fromLatin1(col.caption);
  ListView1->setHeaderLabels(captions);
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ListView1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionsMovable(false);
  FitColumns();

  Label8 = MakeLabel(this, "Label8", "Current size:", QRect(8, 302, 75, 17));
  SizeL = MakeLabel(this, "SizeL", "", QRect(104, 302, 0, 17));
  SizeL->adjustSize();

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(280, 302, 55, 26);
  SpeedButton1->setAutoRaise(true);  // flat
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->setIcon(QIcon(FolderPicture()));
  SpeedButton1->setIconSize(QSize(16, 16));
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

  Button1 = new QPushButton(QString::fromLatin1(kStartCaption), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(112, 320, 112, 25);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // Tab order: the group box's fields, the track list, the button.
  setTabOrder(Edit2, Edit3);
  setTabOrder(Edit3, Edit4);
  setTabOrder(Edit4, Edit5);
  setTabOrder(Edit5, ListView1);
  setTabOrder(ListView1, Button1);
}

void TForm1::WatchProcessSignals(const ProcessSignals& process_signals) {
  signals_fd_ = process_signals.fd();
  loop_.Watch(signals_fd_, [this, &process_signals] {
    const ProcessSignals::Requests r = process_signals.Take();
    // Requests that arrived together are one reload: the first takes the
    // reload file, and the others would only find it gone.
    if (r.reloads > 0) ReloadMessage();
    if (r.close) close();  // stops the recorder as closing by hand does
  });
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    // Told when the window is on screen, for the reports made before that.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    FormShow();
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && OnScreen()) {
    // Queued: the reports follow once the window system has placed the window.
    QMetaObject::invokeMethod(
        this, [this] { ShowPendingReports(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

bool TForm1::OnScreen() const {
  const QWindow* window = windowHandle();
  return window != nullptr && window->isExposed();
}

void TForm1::ShowPendingReports() {
  std::vector<QPointer<QMessageBox>> boxes;
  boxes.swap(pending_reports_);
  for (const QPointer<QMessageBox>& box : boxes) {
    if (box) box->show();
  }
}

void TForm1::FormShow() {
  controller_.FormShow(args_);
}

void TForm1::SetInfoField(InfoField field, const std::string& text) {
  QLineEdit* edit = Edit2;
  switch (field) {
    case InfoField::kStream:
      edit = Edit2;
      break;
    case InfoField::kServerName:
      edit = Edit3;
      break;
    case InfoField::kBitrate:
      edit = Edit4;
      break;
    case InfoField::kMetaInterval:
      edit = Edit5;
      break;
  }
  edit->setText(Text(text));
  edit->setCursorPosition(0);  // show the start of a long value
}

void TForm1::SetSizeText(const std::string& text) {
  SizeL->setText(Text(text));
  SizeL->adjustSize();
}

std::size_t TForm1::RowCount() const {
  return static_cast<std::size_t>(ListView1->topLevelItemCount());
}

TrackRow TForm1::Row(std::size_t index) const {
  const QTreeWidgetItem* item = ListView1->topLevelItem(static_cast<int>(index));
  if (item == nullptr) return {};
  return {item->text(0).toStdString(), item->text(1).toStdString(),
          item->data(kSizeColumn, kStoredSize).toString().toStdString()};
}

void TForm1::AppendRow(const TrackRow& row) {
  auto* item = new QTreeWidgetItem(ListView1, QStringList{Text(row.status), Text(row.name)});
  SetSizeCell(item, row.size);
}

void TForm1::UpdateRow(std::size_t index, const std::string& status, const std::string& size) {
  QTreeWidgetItem* item = ListView1->topLevelItem(static_cast<int>(index));
  if (item == nullptr) return;
  item->setText(0, Text(status));
  SetSizeCell(item, size);
}

void TForm1::LinesDelivered() {
  FitColumns();  // once per batch: fitting lays out rows, too dear for every line
}

void TForm1::FitColumns() {
  // Each column sizes itself to its content within its bounds.
  for (int i = 0; i < 3; ++i) {
    ListView1->resizeColumnToContents(i);
    const int width =
        std::clamp(ListView1->columnWidth(i), kColumns[i].min_width, kColumns[i].max_width);
    ListView1->setColumnWidth(i, width);
  }
}

void TForm1::SetButtonCaption(const std::string& caption) {
  Button1->setText(Text(caption));
}

void TForm1::ReportError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // Not modal, so the recorder's lines keep reaching the window meanwhile.
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tapewell"), Text(text),
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("ErrorReport"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  // A box shown before its window is on screen would end up behind it: the
  // window manager stacks the window, mapped later, over it.
  if (OnScreen()) {
    box->show();
  } else {
    pending_reports_.emplace_back(box);
  }
}

void TForm1::CloseWindow() {
  // Queued: the window may be in the middle of being shown.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

}  // namespace tapewell
