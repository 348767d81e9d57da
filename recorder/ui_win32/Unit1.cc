#include "ui_win32/Unit1.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/shell_open_win.h"
#include "platform/wide_text_win.h"
#include "ui_win32/folder_icon.h"
#include "ui_win32/speed_button.h"

namespace tapewell {
namespace {

constexpr UINT kShowErrorMessage = WM_APP + 10;
constexpr UINT kFitColumnsMessage = WM_APP + 11;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr wchar_t kErrorCaption[] = L"Tapewell";

struct ColumnBounds {
  const wchar_t* caption;
  int min_width;
  int max_width;
};
constexpr ColumnBounds kColumns[] = {{L"Status", 50, 80}, {L"Name", 200, 300}, {L"Size", 30, 40}};

RECT Place(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

RECT InGroupBox(int left, int top, int width, int height) {
  return Place(kGroupBoxClientOrigin.x + left, kGroupBoxClientOrigin.y + top, width, height);
}

// GroupBox1 passes its children's colour requests on to Form1, so the
// labels and fields inside it are drawn like those on the window.
LRESULT CALLBACK GroupBoxProc(HWND group, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      return SendMessageW(GetParent(group), message, wparam, lparam);
    case WM_NCDESTROY:
      RemoveWindowSubclass(group, &GroupBoxProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(group, message, wparam, lparam);
}

ATOM RegisterForm1Class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcW;  // replaced once the form is attached
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kForm1Class;
  return RegisterClassExW(&wc);
}

}  // namespace

ControllerSetup TForm1::MakeControllerSetup(Form1Setup& setup) {
  ControllerSetup c;
  c.program_folder = std::move(setup.program_folder);
  c.data_file = std::move(setup.data_file);
  c.open_folder = setup.open_folder
                      ? std::move(setup.open_folder)
                      : [this](const std::string& folder) { OpenInShellOwnedBy(folder, window_); };
  return c;
}

TForm1::TForm1(Form1Setup setup)
    : args_(std::move(setup.args)),
      quit_on_close_(setup.quit_on_close),
      controller_(*this, loop_, MakeControllerSetup(setup)) {
  static const ATOM registered = RegisterForm1Class();
  (void)registered;

  // The outer size that gives the fixed client area; centred on the desktop.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT desktop{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
  const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;

  window_ =
      CreateWindowExW(WS_EX_CONTROLPARENT, kForm1Class, kForm1Caption, kWindowStyle, left, top,
                      width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  // Arial, 13 pixels high, Cyrillic character set, draft quality.
  font_ =
      CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial");
  folder_icon_ = CreateFolderIcon();
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  CreateControls();
}

TForm1::~TForm1() {
  controller_.FormDestroy();  // the recorder and its reader go before the controls
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
  if (folder_icon_ != nullptr) DestroyIcon(folder_icon_);
}

HWND TForm1::MakeChild(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style,
                       DWORD ex_style, ControlId id, RECT place) {
  HWND child = CreateWindowExW(ex_style, kind, text, WS_CHILD | WS_VISIBLE | style, place.left,
                               place.top, place.right - place.left, place.bottom - place.top,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

void TForm1::CreateControls() {
  // Creation order is the tab order: GroupBox1's fields, ListView1, Button1.
  // A label clips a text wider than itself instead of wrapping it away.
  const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  const DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY;
  HWND group = MakeChild(window_, L"BUTTON", L"Basic Info", BS_GROUPBOX, WS_EX_CONTROLPARENT,
                         kGroupBox1, Place(8, 8, 328, 152));
  SetWindowSubclass(group, &GroupBoxProc, 1, 0);
  MakeChild(group, L"STATIC", L"Stream: ", label, 0, kLabel3, InGroupBox(6, 7, 51, 17));
  MakeChild(group, L"EDIT", L"", edit, WS_EX_CLIENTEDGE, kEdit2, InGroupBox(94, 0, 224, 24));
  MakeChild(group, L"EDIT", L"", edit, WS_EX_CLIENTEDGE, kEdit3, InGroupBox(94, 32, 224, 24));
  MakeChild(group, L"STATIC", L"Bitrate:", label, 0, kLabel5, InGroupBox(6, 71, 43, 17));
  MakeChild(group, L"EDIT", L"", edit, WS_EX_CLIENTEDGE, kEdit4, InGroupBox(94, 64, 224, 24));
  MakeChild(group, L"EDIT", L"", edit, WS_EX_CLIENTEDGE, kEdit5, InGroupBox(94, 96, 224, 24));
  MakeChild(group, L"STATIC", L"Meta interval:", label, 0, kLabel6, InGroupBox(6, 103, 78, 17));
  // On the window itself, beside Edit3.
  MakeChild(window_, L"STATIC", L"Server name: ", label, 0, kLabel4, Place(16, 64, 81, 17));
  MakeChild(window_, L"STATIC", L"Tracks", label, 0, kLabel7, Place(20, 160, 40, 17));

  HWND list = MakeChild(window_, WC_LISTVIEWW, L"",
                        WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                        WS_EX_CLIENTEDGE, kListView1, Place(8, 184, 328, 112));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(kColumns[i].caption);
    column.cx = kColumns[i].min_width;
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&column));
  }
  FitColumns();

  MakeChild(window_, L"STATIC", L"Current size:", label, 0, kLabel8, Place(8, 302, 75, 17));
  // Sized to reach the folder button, so any size text fits.
  MakeChild(window_, L"STATIC", L"", label, 0, kSizeL, Place(104, 302, 172, 17));
  // A flat picture button that takes no focus, like a speed button.
  MakeSpeedButton(
      MakeChild(window_, L"BUTTON", L"", BS_OWNERDRAW, 0, kSpeedButton1, Place(280, 302, 55, 26)));
  MakeChild(window_, L"BUTTON", L"Start", WS_TABSTOP | BS_PUSHBUTTON, 0, kButton1,
            Place(112, 320, 112, 25));
}

HWND TForm1::Control(ControlId id) const {
  switch (id) {
    case kLabel3:
    case kEdit2:
    case kEdit3:
    case kLabel5:
    case kEdit4:
    case kEdit5:
    case kLabel6:
      return GetDlgItem(GetDlgItem(window_, kGroupBox1), id);
    default:
      return GetDlgItem(window_, id);
  }
}

void TForm1::Show(int show_command) {
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
  controller_.FormShow(args_);
}

bool TForm1::PreTranslate(MSG& message) {
  return window_ != nullptr && IsDialogMessageW(window_, &message);
}

void TForm1::SetInfoField(InfoField field, const std::string& text) {
  ControlId id = kEdit2;
  switch (field) {
    case InfoField::kStream:
      id = kEdit2;
      break;
    case InfoField::kServerName:
      id = kEdit3;
      break;
    case InfoField::kBitrate:
      id = kEdit4;
      break;
    case InfoField::kMetaInterval:
      id = kEdit5;
      break;
  }
  SetWindowTextW(Control(id), Utf8ToWide(text).c_str());
}

void TForm1::SetSizeText(const std::string& text) {
  SetWindowTextW(Control(kSizeL), Utf8ToWide(text).c_str());
}

TrackRow TForm1::Row(std::size_t index) const {
  return index < rows_.size() ? rows_[index] : TrackRow{};
}

void TForm1::SetCell(std::size_t row, int column, const std::string& text) {
  std::wstring wide = Utf8ToWide(text);
  // The recorder pads sizes with blanks; the narrow Size column shows the
  // digits, right-aligned. The row keeps the text as it came.
  if (column == 2) wide.erase(0, std::min(wide.find_first_not_of(L' '), wide.size()));
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = wide.data();
  SendMessageW(Control(kListView1), LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
}

void TForm1::AppendRow(const TrackRow& row) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(rows_.size());
  item.pszText = const_cast<wchar_t*>(L"");
  const LRESULT at =
      SendMessageW(Control(kListView1), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (at < 0) return;
  rows_.push_back(row);
  SetCell(rows_.size() - 1, 0, row.status);
  SetCell(rows_.size() - 1, 1, row.name);
  SetCell(rows_.size() - 1, 2, row.size);
  FitColumns();
}

void TForm1::UpdateRow(std::size_t index, const std::string& status, const std::string& size) {
  if (index >= rows_.size()) return;
  rows_[index].status = status;
  rows_[index].size = size;
  SetCell(index, 0, status);
  SetCell(index, 2, size);
  FitColumns();
}

void TForm1::FitColumns() {
  // Once per turn of the message loop, however many rows changed in it.
  if (fit_posted_) return;
  fit_posted_ = PostMessageW(window_, kFitColumnsMessage, 0, 0) != 0;
}

void TForm1::SetButtonCaption(const std::string& caption) {
  SetWindowTextW(Control(kButton1), Utf8ToWide(caption).c_str());
}

void TForm1::ReportError(const std::string& text) {
  // Shown from the message loop, owned by the window, so the caller goes on
  // and the box never hides behind the window (also before it is shown).
  errors_.push_back(text);
  if (window_ != nullptr) PostMessageW(window_, kShowErrorMessage, 0, 0);
}

void TForm1::ShowNextError() {
  if (error_shown_ || errors_.empty()) return;
  const std::wstring text = Utf8ToWide(errors_.front());
  errors_.pop_front();
  error_shown_ = true;
  MessageBoxW(window_, text.c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
  error_shown_ = false;
  // The window may have gone while the box was open.
  if (window_ != nullptr && !errors_.empty()) PostMessageW(window_, kShowErrorMessage, 0, 0);
}

void TForm1::CloseWindow() {
  // Queued: the window may be in the middle of being shown.
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

void TForm1::OnReloadMessage() {
  // A burst of requests is one reload: the first takes data.dat, and the
  // others would only find it gone. Requests sent (not posted) while this one
  // is handled arrive inside it and are folded in as well.
  if (reloading_) return;
  reloading_ = true;
  MSG queued;
  while (PeekMessageW(&queued, window_, kReloadMessage, kReloadMessage, PM_REMOVE)) {
  }
  controller_.Reload();
  while (PeekMessageW(&queued, window_, kReloadMessage, kReloadMessage, PM_REMOVE)) {
  }
  reloading_ = false;
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        if (LOWORD(wparam) == kButton1) controller_.Button1Click();
        if (LOWORD(wparam) == kSpeedButton1) controller_.SpeedButton1Click();
      }
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID == kSpeedButton1) {
        DrawSpeedButton(*item, folder_icon_);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      // Black text, on the background the system gives the control.
      const LRESULT brush = DefWindowProcW(window_, message, wparam, lparam);
      SetTextColor(reinterpret_cast<HDC>(wparam), RGB(0, 0, 0));
      return brush;
    }
    case kReloadMessage:
      OnReloadMessage();
      return 0;
    case kShowErrorMessage:
      ShowNextError();
      return 0;
    case kFitColumnsMessage: {
      fit_posted_ = false;
      // Each column sizes itself to its content within its bounds.
      HWND list = Control(kListView1);
      for (int i = 0; i < 3; ++i) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                     MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
        const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
        SendMessageW(
            list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
            MAKELPARAM(std::clamp(width, kColumns[i].min_width, kColumns[i].max_width), 0));
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      controller_.FormDestroy();
      if (quit_on_close_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK TForm1::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

}  // namespace tapewell
