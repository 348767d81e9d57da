// Renders the picture of Tapewell.exe for the README: Form1 with the
// stand-in recorder running (fields filled, four rows), its client area
// captured from the screen into a 24-bit BMP, like the Linux picture.
//   tapewell_win_snapshot OUT.bmp
// Exits 1 if the window does not show the expected state or its client area
// is not 342 x 348.
#include <windows.h>
//
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui_win32/Unit1.h"
#include "win_test_support.h"

namespace {

bool WriteBmp(const char* path, HDC screen, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = w;
  info.biHeight = h;  // bottom-up, as BMP files store it
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (w * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * h);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

std::string Text(HWND w) {
  wchar_t buffer[256] = L"";
  GetWindowTextW(w, buffer, 256);
  return std::string(buffer, buffer + lstrlenW(buffer));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tapewell_win_snapshot OUT.bmp\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  tapewell::TestFolder folder;
  tapewell::Form1Setup setup;
  setup.program_folder = folder.path();
  setup.args = {"http://radio.example/stream", "-d", "C:\\Music", "-tracks", "4"};
  setup.quit_on_close = false;
  tapewell::TForm1 form(std::move(setup));
  form.Show(SW_SHOWNORMAL);
  SetForegroundWindow(form.hwnd());
  HWND list = form.Control(tapewell::kListView1);
  const bool filled = tapewell::PumpUntil([&] {
    return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 4 &&
           Text(form.Control(tapewell::kEdit5)) == "16000";
  });
  // Every control painted (nothing left to paint in the queue), then a
  // moment for the display to show it.
  tapewell::PumpUntil([] { return HIWORD(GetQueueStatus(QS_PAINT)) == 0; });
  GdiFlush();
  tapewell::PumpFor(500);
  RECT client;
  GetClientRect(form.hwnd(), &client);
  if (!filled || client.right != 342 || client.bottom != 348) {
    std::fprintf(stderr, "tapewell_win_snapshot: filled=%d client=%ldx%ld (want 342x348)\n",
                 filled ? 1 : 0, client.right, client.bottom);
    return 1;
  }
  RECT area = client;
  MapWindowPoints(form.hwnd(), HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
  HDC screen = GetDC(nullptr);
  const bool written = WriteBmp(argv[1], screen, area);
  ReleaseDC(nullptr, screen);
  if (!written) {
    std::fprintf(stderr, "tapewell_win_snapshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("client area 342x348 written to %s\n", argv[1]);
  return 0;
}
