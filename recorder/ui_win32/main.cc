// Tapewell: records an internet radio stream with the console recorder
// "record.exe" that lies beside this program, and shows what it reports.
//   Tapewell.exe <recorder parameters...>   e.g.  Tapewell.exe <url> -d C:\Music
// Another program requests new parameters by writing them into "data.dat"
// in the working directory and posting message 1125 (WM_USER + 101) to the
// window, whose caption is "Record".
#include <windows.h>
//
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "platform/wide_text_win.h"
#include "ui_win32/Unit1.h"

namespace {

// The program's parameters as UTF-8, without the program's own name.
std::vector<std::string> Parameters() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(tapewell::WideToUtf8(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show_command) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  tapewell::Form1Setup setup;
  setup.program_folder = tapewell::ProgramFolder();
  setup.args = Parameters();
  tapewell::TForm1 form(std::move(setup));
  if (form.hwnd() == nullptr) {
    MessageBoxW(nullptr, L"Tapewell could not create its window.", L"Tapewell",
                MB_OK | MB_ICONERROR);
    return 1;
  }
  form.Show(show_command);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
