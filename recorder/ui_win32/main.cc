// Tapewell: records an internet radio stream with the console recorder
// "record.exe" that lies beside this program, and shows what it reports.
//   Tapewell.exe <recorder parameters...>   e.g.  Tapewell.exe <url> -d C:\Music
//   Tapewell.exe --version | --help         (only as the one parameter)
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

constexpr char kUsage[] = R"(Usage: Tapewell.exe RECORDER-PARAMETERS...
       Tapewell.exe --version | --help

Records an internet radio stream with the console recorder record.exe, which
must lie beside Tapewell.exe, and shows what it reports. Every parameter goes
to the recorder unchanged, e.g.
  Tapewell.exe http://radio.example/stream -d C:\Music\Radio
Another program reloads the parameters by writing data.dat into Tapewell's
working folder and posting message 1125 (WM_USER + 101) to the window
captioned "Record".
)";

// --version and --help count only as the one parameter. The text goes to
// the standard output when it is redirected, else to the console of the
// program that started Tapewell (a window program has none of its own).
bool AnswerInfoRequest(const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "--version" && args[0] != "--help")) return false;
  const std::string text =
      args[0] == "--version" ? std::string("Tapewell ") + TAPEWELL_VERSION + "\n" : kUsage;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    out = GetStdHandle(STD_OUTPUT_HANDLE);
  }
  DWORD written = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    MessageBoxW(nullptr, tapewell::Utf8ToWide(text).c_str(), L"Tapewell", MB_OK);
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show_command) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const std::vector<std::string> args = Parameters();
  if (AnswerInfoRequest(args)) return 0;

  tapewell::Form1Setup setup;
  setup.program_folder = tapewell::ProgramFolder();
  setup.args = args;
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
