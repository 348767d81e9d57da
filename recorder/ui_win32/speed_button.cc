/*
 * Subclasses an owner-drawn button so that mouse messages are handled here and the rest goes on to
 * the button's own procedure. Two states drive the look: pressed, kept by the button through
 * BM_SETSTATE, and hot, kept as a window property. The message procedure changes them, and the
 * drawing function reads them when the parent passes on its WM_DRAWITEM.
 */
#include "ui_win32/speed_button.h"

#include <commctrl.h>

namespace tapewell {
namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr wchar_t kHotProperty[] = L"TapewellSpeedButtonHot";

// The coordinates are signed: under capture the mouse can be left of the button, where 0xFFFF must
// read as -1.
bool Inside(HWND button, LPARAM lparam) {
  RECT r;
  GetClientRect(button, &r);
  const POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  return PtInRect(&r, p) != 0;
}

void SetHot(HWND button, bool hot) {
  const bool was = GetPropW(button, kHotProperty) != nullptr;
  if (was == hot) return;
  if (hot) {
    SetPropW(button, kHotProperty, reinterpret_cast<HANDLE>(1));
    // A leave request is used up once WM_MOUSELEAVE arrives, so each change to hot asks again.
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, button, 0};
    TrackMouseEvent(&leave);
  } else {
    RemovePropW(button, kHotProperty);
  }
  InvalidateRect(button, nullptr, FALSE);
}

LRESULT CALLBACK Proc(HWND button, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                      DWORD_PTR) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Pressed without taking the focus (the button's own handling would).
      SetCapture(button);
      SendMessageW(button, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      SetHot(button, Inside(button, lparam));
      // Dragging off a held button raises it, and dragging back sinks it again.
      if (GetCapture() == button) SendMessageW(button, BM_SETSTATE, Inside(button, lparam), 0);
      return 0;
    case WM_MOUSELEAVE:
      SetHot(button, false);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == button) {
        const bool clicked = Inside(button, lparam);
        ReleaseCapture();  // WM_CAPTURECHANGED releases the pressed state
        if (clicked) {
          SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        }
      }
      return 0;
    case WM_CAPTURECHANGED:
      // This also runs when another window takes the capture, so the button cannot stay pressed.
      SendMessageW(button, BM_SETSTATE, FALSE, 0);
      return 0;
    case WM_NCDESTROY:
      RemovePropW(button, kHotProperty);
      RemoveWindowSubclass(button, &Proc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(button, message, wparam, lparam);
}

}  // namespace

bool MakeSpeedButton(HWND button) {
  return SetWindowSubclass(button, &Proc, kSubclassId, 0) != 0;
}

void DrawSpeedButton(const DRAWITEMSTRUCT& item, HICON icon) {
  RECT r = item.rcItem;
  // The whole face is repainted first, which wipes an earlier edge; SetHot invalidates without
  // erasing.
  FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  const bool down = (item.itemState & ODS_SELECTED) != 0;
  const bool hot = GetPropW(item.hwndItem, kHotProperty) != nullptr;
  if (down) {
    DrawEdge(item.hDC, &r, BDR_SUNKENOUTER, BF_RECT);
  } else if (hot) {
    DrawEdge(item.hDC, &r, BDR_RAISEDINNER, BF_RECT);
  }
  // On a 55 x 26 button the icon sits at (19, 5), and at (20, 6) while pressed.
  const int x = (r.right - r.left - 16) / 2 + (down ? 1 : 0);
  const int y = (r.bottom - r.top - 16) / 2 + (down ? 1 : 0);
  if (icon != nullptr) DrawIconEx(item.hDC, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
}

}  // namespace tapewell
