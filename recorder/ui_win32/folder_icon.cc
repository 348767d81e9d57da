/*
 * Draws a small folder with GDI into a 32-bit bitmap and turns it into an icon. The picture goes
 * onto a key colour; a pass over the pixels then splits it into a one-bit mask and a colour part
 * with alpha. One memory DC holds the two bitmaps in turn, so drawing must end before the mask is
 * selected.
 */
#include "ui_win32/folder_icon.h"

#include <cstdint>

namespace tapewell {
namespace {

constexpr int kSize = 16;
constexpr COLORREF kTransparent = RGB(255, 0, 255);  // never drawn by the picture

// Draws the folder: its back with the tab, then the lighter front flap.
void DrawFolder(HDC dc) {
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(128, 96, 0));
  HBRUSH back = CreateSolidBrush(RGB(230, 180, 40));
  HBRUSH front = CreateSolidBrush(RGB(255, 214, 90));
  HGDIOBJ old_pen = SelectObject(dc, outline);
  HGDIOBJ old_brush = SelectObject(dc, back);
  const POINT back_shape[] = {{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}};
  Polygon(dc, back_shape, 6);
  SelectObject(dc, front);
  const POINT front_shape[] = {{1, 13}, {3, 7}, {15, 7}, {14, 13}};
  Polygon(dc, front_shape, 4);
  // The DC gets its old brush and pen back first, because an object must not be deleted while
  // selected.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(front);
  DeleteObject(back);
  DeleteObject(outline);
}

}  // namespace

HICON CreateFolderIcon() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kSize;
  info.bmiHeader.biHeight = -kSize;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP color = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, nullptr);
  HICON icon = nullptr;
  // If one of the three is null, icon stays null and the code below frees whatever was created.
  if (dc != nullptr && color != nullptr && mask != nullptr) {
    HGDIOBJ old = SelectObject(dc, color);
    HBRUSH clear = CreateSolidBrush(kTransparent);
    const RECT all{0, 0, kSize, kSize};
    FillRect(dc, &all, clear);
    DeleteObject(clear);
    DrawFolder(dc);
    GdiFlush();
    // The mask marks the untouched pixels; those become black in the colour
    // part (AND with the mask, XOR with black leaves the background).
    SelectObject(dc, mask);
    auto* pixel = static_cast<std::uint32_t*>(bits);
    // Red and blue are equal in kTransparent, so the reversed byte order of COLORREF and DIB
    // pixels makes no difference here.
    const std::uint32_t key = 0x00FF00FF;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        std::uint32_t& p = pixel[y * kSize + x];
        const bool clear_pixel = (p & 0x00FFFFFF) == key;
        SetPixel(dc, x, y, clear_pixel ? RGB(255, 255, 255) : RGB(0, 0, 0));
        // Alpha 255 makes a drawn pixel opaque, e.g. the flap's 0x00FFD65A becomes 0xFFFFD65A.
        p = clear_pixel ? 0 : (p | 0xFF000000);
      }
    }
    SelectObject(dc, old);
    ICONINFO parts{TRUE, 0, 0, mask, color};
    // CreateIconIndirect copies both bitmaps, so they are still deleted below.
    icon = CreateIconIndirect(&parts);
  }
  if (mask != nullptr) DeleteObject(mask);
  if (color != nullptr) DeleteObject(color);
  if (dc != nullptr) DeleteDC(dc);
  return icon;
}

}  // namespace tapewell
