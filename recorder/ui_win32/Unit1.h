// Form1: the recorder window as a native Windows window. It shows what the
// controller decides and hands its events to it; all of it runs on the
// window's thread.
#ifndef TAPEWELL_UI_WIN32_UNIT1_H_
#define TAPEWELL_UI_WIN32_UNIT1_H_

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/recorder_view.h"
#include "ui_win32/win32_window_loop.h"

namespace tapewell {

// The reload request of another program: message number 1125.
inline constexpr UINT kReloadMessage = WM_USER + 101;
inline constexpr wchar_t kForm1Class[] = L"TForm1";
inline constexpr wchar_t kForm1Caption[] = L"Record";
inline constexpr int kClientWidth = 342;
inline constexpr int kClientHeight = 348;
// Where the client area of GroupBox1 begins inside it: its children are
// placed relative to this point, below the caption and inside the frame.
inline constexpr POINT kGroupBoxClientOrigin{2, 17};

// Control identifiers. Edit2 to Edit5 and Label3, Label5 and Label6 are
// children of GroupBox1; the others are children of the window.
enum ControlId : int {
  kGroupBox1 = 101,
  kLabel3,
  kEdit2,
  kEdit3,
  kLabel5,
  kEdit4,
  kEdit5,
  kLabel6,
  kLabel4,
  kLabel7,
  kListView1,
  kLabel8,
  kSizeL,
  kSpeedButton1,
  kButton1,
};

struct Form1Setup {
  std::string program_folder;     // ending with "\"
  std::vector<std::string> args;  // the program's parameters (UTF-8), passed to the recorder
  std::string data_file = kDataFileName;
  // The shell's "open"; empty means ShellExecuteW with the window as owner.
  std::function<void(const std::string&)> open_folder;
  bool quit_on_close = true;  // post WM_QUIT when the window is destroyed
};

class TForm1 : public RecorderView {
 public:
  // Creates the window and its controls, not yet shown; check hwnd().
  explicit TForm1(Form1Setup setup);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND hwnd() const { return window_; }
  // Shows the window, then runs FormShow, which starts the recorder.
  void Show(int show_command = SW_SHOWNORMAL);
  // The window's keyboard navigation (Tab between the controls); true when
  // `message` was handled.
  bool PreTranslate(MSG& message);

  HWND Control(ControlId id) const;
  const RecorderController& controller() const { return controller_; }

  // RecorderView.
  void SetInfoField(InfoField field, const std::string& text) override;
  void SetSizeText(const std::string& text) override;
  std::size_t RowCount() const override { return rows_.size(); }
  TrackRow Row(std::size_t index) const override;
  void AppendRow(const TrackRow& row) override;
  void UpdateRow(std::size_t index, const std::string& status, const std::string& size) override;
  void SetButtonCaption(const std::string& caption) override;
  void ReportError(const std::string& text) override;
  void CloseWindow() override;

 private:
  ControllerSetup MakeControllerSetup(Form1Setup& setup);
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  HWND MakeChild(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, DWORD ex_style,
                 ControlId id, RECT place);
  void OnReloadMessage();
  void ShowNextError();
  void FitColumns();
  void SetCell(std::size_t row, int column, const std::string& text);

  const std::vector<std::string> args_;
  const bool quit_on_close_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HICON folder_icon_ = nullptr;
  std::vector<TrackRow> rows_;      // what ListView1 shows, as the controller gave it
  std::deque<std::string> errors_;  // reports waiting for their message box
  bool error_shown_ = false;        // a report's box is open
  bool fit_posted_ = false;         // a column fit is queued
  bool reloading_ = false;          // a reload is being handled
  Win32WindowLoop loop_;            // before the controller, which uses it
  RecorderController controller_;   // stopped first, before the controls go
};

}  // namespace tapewell

#endif  // TAPEWELL_UI_WIN32_UNIT1_H_
