// A flat picture button that never takes the keyboard focus, like a speed
// button: an owner-drawn BUTTON whose mouse handling is its own. It shows a
// raised edge while the mouse is over it and a sunken one while pressed, and
// tells its parent BN_CLICKED as any button does.
#ifndef TAPEWELL_UI_WIN32_SPEED_BUTTON_H_
#define TAPEWELL_UI_WIN32_SPEED_BUTTON_H_

#include <windows.h>

namespace tapewell {

// Takes over the mouse handling of `button` (BS_OWNERDRAW) until it is destroyed.
bool MakeSpeedButton(HWND button);

// Draws the button's face and `icon` (16 x 16, centred) for WM_DRAWITEM.
void DrawSpeedButton(const DRAWITEMSTRUCT& item, HICON icon);

}  // namespace tapewell

#endif  // TAPEWELL_UI_WIN32_SPEED_BUTTON_H_
