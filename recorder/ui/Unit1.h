// Form1: the recorder window. It shows what the controller decides and hands
// its events to it; all of it runs on the window's thread.
#ifndef TAPEWELL_UI_UNIT1_H_
#define TAPEWELL_UI_UNIT1_H_

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/recorder_view.h"
#include "platform/process_signals.h"
#include "ui/qt_window_loop.h"

namespace tapewell {

struct Form1Setup {
  std::string program_folder;     // ending with the separator
  std::vector<std::string> args;  // the program's parameters, passed to the recorder
  std::string data_file = kDataFileName;
  std::function<void(const std::string&)> open_folder;
  std::string recorder;            // empty: program_folder + "record"
  std::string start_failure_hint;  // added to a failed start's report
};

// Where the client area of GroupBox1 begins inside it: its children are
// placed relative to this point, below the caption and inside the frame.
inline constexpr QPoint kGroupBoxClientOrigin{2, 17};
inline constexpr int kClientWidth = 342;
inline constexpr int kClientHeight = 348;

class TForm1 : public QWidget, public RecorderView {
 public:
  explicit TForm1(Form1Setup setup, QWidget* parent = nullptr);
  ~TForm1() override;

  // Turns process_signals from other programs into reloads and closing;
  // `process_signals` must outlive the window.
  void WatchProcessSignals(const ProcessSignals& process_signals);

  // Event handlers.
  void FormShow();
  void Button1Click() { controller_.Button1Click(); }
  void SpeedButton1Click() { controller_.SpeedButton1Click(); }
  void ReloadMessage() { controller_.Reload(); }

  const RecorderController& controller() const { return controller_; }

  // RecorderView.
  void SetInfoField(InfoField field, const std::string& text) override;
  void SetSizeText(const std::string& text) override;
  std::size_t RowCount() const override;
  TrackRow Row(std::size_t index) const override;
  void AppendRow(const TrackRow& row) override;
  void UpdateRow(std::size_t index, const std::string& status, const std::string& size) override;
  void SetButtonCaption(const std::string& caption) override;
  // Shown as a non-modal box over the window once the window is on screen.
  void ReportError(const std::string& text) override;
  void CloseWindow() override;
  void LinesDelivered() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FitColumns();
  bool OnScreen() const;
  void ShowPendingReports();

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label7 = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* SizeL = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPushButton* Button1 = nullptr;

  std::vector<QPointer<QMessageBox>> pending_reports_;  // until the window is on screen
  const std::vector<std::string> args_;
  bool shown_ = false;
  int signals_fd_ = -1;
  QtWindowLoop loop_;              // before the controller, which uses it
  RecorderController controller_;  // destroyed first: stops the recorder
};

}  // namespace tapewell

#endif  // TAPEWELL_UI_UNIT1_H_
