// Form1's fixed layout: caption, client size, frame, font, every control's
// place and text, the track list's columns and the tab order.
#include <gtest/gtest.h>
#include <windows.h>
//
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/wide_text_win.h"
#include "ui_win32/Unit1.h"

namespace tapewell {
namespace {

// Returns at most 255 characters; a longer text would be cut.
std::string Text(HWND window) {
  wchar_t buffer[256] = L"";
  GetWindowTextW(window, buffer, 256);
  return WideToUtf8(buffer);
}

// A control's place in its parent's client area.
RECT PlaceOf(HWND control) {
  // GetWindowRect gives screen coordinates. Mapping the rectangle as two points converts both
  // corners, so width and height can be taken from the result.
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// One control's expected state; left and top count from the client area of its parent, not always
// from the window's.
struct Expected {
  ControlId id;
  ControlId parent;  // kGroupBox1 or 0 for the window
  int left, top, width, height;
  const char* text;
  const wchar_t* kind;
};

// In the group box rows the sums keep the shared shift (2, 17) apart from the control's own
// offset: kEdit3 is at 2 + 94 = 96, 17 + 32 = 49. kLabel4 lies over the group box's area but is a
// child of the window, so its place is in window coordinates. kSizeL has no row;
// EveryControlAtItsPlaceWithItsText checks it separately.
const Expected kControls[] = {
    {kGroupBox1, ControlId{}, 8, 8, 328, 152, "Basic Info", L"Button"},
    {kLabel3, kGroupBox1, 2 + 6, 17 + 7, 51, 17, "Stream: ", L"Static"},
    {kEdit2, kGroupBox1, 2 + 94, 17 + 0, 224, 24, "", L"Edit"},
    {kEdit3, kGroupBox1, 2 + 94, 17 + 32, 224, 24, "", L"Edit"},
    {kLabel5, kGroupBox1, 2 + 6, 17 + 71, 43, 17, "Bitrate:", L"Static"},
    {kEdit4, kGroupBox1, 2 + 94, 17 + 64, 224, 24, "", L"Edit"},
    {kEdit5, kGroupBox1, 2 + 94, 17 + 96, 224, 24, "", L"Edit"},
    {kLabel6, kGroupBox1, 2 + 6, 17 + 103, 78, 17, "Meta interval:", L"Static"},
    {kLabel4, ControlId{}, 16, 64, 81, 17, "Server name: ", L"Static"},
    {kLabel7, ControlId{}, 20, 160, 40, 17, "Tracks", L"Static"},
    {kListView1, ControlId{}, 8, 184, 328, 112, "", L"SysListView32"},
    {kLabel8, ControlId{}, 8, 302, 75, 17, "Current size:", L"Static"},
    {kSpeedButton1, ControlId{}, 280, 302, 55, 26, "", L"Button"},
    {kButton1, ControlId{}, 112, 320, 112, 25, "Start", L"Button"},
};

class LayoutTest : public ::testing::Test {
 protected:
  // Runs before each test, so each gets a form of its own. A failed assertion here keeps the test
  // body from running.
  void SetUp() override {
    Form1Setup setup;
    setup.program_folder = "C:\\nowhere\\";
    setup.args = {"-x"};
    setup.quit_on_close = false;
    form = std::make_unique<TForm1>(std::move(setup));
    ASSERT_NE(form->hwnd(), nullptr);
  }
  std::unique_ptr<TForm1> form;  // never shown: no recorder starts
};

TEST_F(LayoutTest, WindowIsFixedCentredAndCaptioned) {
  HWND w = form->hwnd();
  EXPECT_EQ(Text(w), "Record");
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right - client.left, 342);
  EXPECT_EQ(client.bottom - client.top, 348);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";

  RECT frame, work;
  GetWindowRect(w, &frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The centre is compared with the work area, which leaves out the taskbar. Halving an odd sum
  // drops half a pixel, hence the tolerance of 1.
  EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

TEST_F(LayoutTest, FontIsArial13PixelsCyrillicDraft) {
  for (const Expected& e : kControls) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(form->Control(e.id), WM_GETFONT, 0, 0));
    // WM_GETFONT answers null for a control that was never given a font and draws with the system
    // font.
    ASSERT_NE(font, nullptr) << e.id;
    LOGFONTW f{};
    GetObjectW(font, sizeof f, &f);
    EXPECT_EQ(std::wstring(f.lfFaceName), L"Arial");
    // A negative height asks for the character height without internal leading. LOGFONTW holds
    // what was requested, so the test does not depend on which font the system picks.
    EXPECT_EQ(f.lfHeight, -13);
    EXPECT_EQ(f.lfCharSet, RUSSIAN_CHARSET);
    EXPECT_EQ(f.lfQuality, DRAFT_QUALITY);
  }
}

TEST_F(LayoutTest, TextIsBlackAlsoInsideTheGroupBox) {
  HDC dc = CreateCompatibleDC(nullptr);
  for (ControlId id : {kGroupBox1, kLabel3, kEdit2, kEdit3, kLabel5, kEdit4, kEdit5, kLabel6,
                       kLabel4, kLabel7, kLabel8, kSizeL}) {
    HWND c = form->Control(id);
    // A new DC already has black text. This odd colour makes the check fail if the parent does not
    // set one.
    SetTextColor(dc, RGB(1, 2, 3));
    // What the control asks its parent before it draws its text (read-only
    // fields ask as statics do).
    SendMessageW(GetParent(c), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(c));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0)) << id;
  }
  DeleteDC(dc);
  // The list view keeps its text colour itself, so it is asked directly.
  EXPECT_EQ(SendMessageW(form->Control(kListView1), LVM_GETTEXTCOLOR, 0, 0), RGB(0, 0, 0));
}

TEST_F(LayoutTest, EveryControlAtItsPlaceWithItsText) {
  for (const Expected& e : kControls) {
    HWND c = form->Control(e.id);
    ASSERT_NE(c, nullptr) << e.id;
    // The comparison is with kGroupBox1 alone; the other rows carry 0 and expect the form's
    // window.
    HWND parent = e.parent == kGroupBox1 ? form->Control(kGroupBox1) : form->hwnd();
    EXPECT_EQ(GetParent(c), parent) << e.id;
    const RECT r = PlaceOf(c);
    EXPECT_EQ(r.left, e.left) << e.id;
    EXPECT_EQ(r.top, e.top) << e.id;
    EXPECT_EQ(r.right - r.left, e.width) << e.id;
    EXPECT_EQ(r.bottom - r.top, e.height) << e.id;
    EXPECT_EQ(Text(c), e.text) << e.id;
    wchar_t kind[64] = L"";
    GetClassNameW(c, kind, 64);
    // Window class names ignore case, so the comparison does too.
    EXPECT_EQ(lstrcmpiW(kind, e.kind), 0) << e.id;
  }
  for (ControlId edit : {kEdit2, kEdit3, kEdit4, kEdit5}) {
    EXPECT_TRUE(GetWindowLongW(form->Control(edit), GWL_STYLE) & ES_READONLY) << edit;
  }
  EXPECT_EQ(Text(form->Control(kSizeL)), "") << "empty at start";
  // Only left and top are checked for this label, not its width or height.
  const RECT size = PlaceOf(form->Control(kSizeL));
  EXPECT_EQ(size.left, 104);
  EXPECT_EQ(size.top, 302);
}

TEST_F(LayoutTest, TrackListHasThreeColumnsWithinTheirBounds) {
  HWND list = form->Control(kListView1);
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
  const struct {
    const wchar_t* caption;
    int min, max;
  } columns[] = {{L"Status", 50, 80}, {L"Name", 200, 300}, {L"Size", 30, 40}};
  // The columns are fitted while queued messages are handled, so widths may be read only after the
  // queue is drained. The same holds after AppendRow below.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);  // the column fit
  for (int i = 0; i < 3; ++i) {
    wchar_t caption[32] = L"";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // The list view copies the caption into this buffer, limited by cchTextMax.
    column.pszText = caption;
    column.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(std::wstring(caption), columns[i].caption);
    EXPECT_GE(column.cx, columns[i].min) << i;
    EXPECT_LE(column.cx, columns[i].max) << i;
  }
  // A long name widens its column up to the bound, not beyond.
  form->AppendRow({"saving", std::string(200, 'W'), " 100000kb"});
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  // Both texts need more room than allowed, so the columns stop exactly at their upper bounds, 300
  // and 40.
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 300);
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0), 40);
}

TEST_F(LayoutTest, FolderButtonIsFlatWithA16PixelPictureInTheMiddle) {
  HWND button = form->Control(kSpeedButton1);
  EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // The button drawn at rest into a bitmap of its size, as the window draws it.
  const int w = 55, h = 26;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // itemState stays 0, so the button is drawn as not pressed.
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = kSpeedButton1;
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = button;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, w, h};
  // An owner-drawn button is painted by its parent, so the message goes to the form and not to the
  // button.
  EXPECT_TRUE(
      SendMessageW(form->hwnd(), WM_DRAWITEM, kSpeedButton1, reinterpret_cast<LPARAM>(&item)));
  // GDI may batch its drawing; the flush completes it before the pixels are read through bits.
  GdiFlush();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // COLORREF keeps red in the lowest byte, a 32-bit DIB pixel keeps blue there. RGB(1, 2, 3) is
  // 0x00030201 as COLORREF but 0x00010203 as a pixel.
  const DWORD face_pixel = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  const auto* pixels = static_cast<const DWORD*>(bits);
  int drawn = 0;
  // It starts inside out, so the first differing pixel sets all four sides. Right and bottom are
  // the last drawn pixel, not one past it, which is why they are compared with EXPECT_LT below.
  RECT box{w, h, -1, -1};  // bounds of what is not the face colour
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((pixels[y * w + x] & 0x00FFFFFF) == face_pixel) continue;
      ++drawn;
      box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                 std::max<LONG>(box.right, x), std::max<LONG>(box.bottom, y)};
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // A picture, and nothing else: no frame at rest (flat), no caption.
  EXPECT_GT(drawn, 16 * 16 / 3) << "the folder picture";
  // This gives (19, 5), so the drawn pixels must lie within x 19 to 34 and y 5 to 20.
  const int left = (w - 16) / 2, top = (h - 16) / 2;
  EXPECT_GE(box.left, left);
  EXPECT_GE(box.top, top);
  EXPECT_LT(box.right, left + 16);
  EXPECT_LT(box.bottom, top + 16);
}

TEST_F(LayoutTest, TabOrderIsTheFieldsThenTheListThenTheButton) {
  HWND w = form->hwnd();
  // kEdit2 stands at both ends so that the last step checks the wrap from the button back to the
  // first field. The seven entries make six steps, which also lead out of the group box, the
  // parent of the four fields.
  const ControlId order[] = {kEdit2, kEdit3, kEdit4, kEdit5, kListView1, kButton1, kEdit2};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(w, form->Control(order[i]), FALSE), form->Control(order[i + 1]))
        << "after " << order[i];
  }
  // Without WS_TABSTOP the folder button is passed over by the Tab key.
  EXPECT_FALSE(GetWindowLongW(form->Control(kSpeedButton1), GWL_STYLE) & WS_TABSTOP);
}

}  // namespace
}  // namespace tapewell
