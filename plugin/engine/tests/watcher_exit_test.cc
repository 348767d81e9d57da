// A process that exits while the stop watcher's thread holds its lock (the
// system ends that thread first) must still end, with its own exit code: the
// watcher's teardown at process exit takes no lock.
//   watcher_exit_test LIBRARY          runs the child below, at most 30 s
//   watcher_exit_test LIBRARY --child  exits with 3 while the lock is held
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int Child(const char* library) {
  HMODULE module = LoadLibraryA(library);
  if (module == nullptr) return 1;
  using Hold = int (*)();
  auto hold =
      reinterpret_cast<Hold>(reinterpret_cast<void*>(GetProcAddress(module, "HoldWatcherLock")));
  if (hold == nullptr || hold() != 0) return 1;
  ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[2]) == "--child") return Child(argv[1]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: watcher_exit_test LIBRARY\n");
    return 2;
  }
  char self[MAX_PATH];
  if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return 1;
  std::string command = std::string("\"") + self + "\" \"" + argv[1] + "\" --child";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child)) {
    std::fprintf(stderr, "watcher_exit_test: the child did not start\n");
    return 1;
  }
  CloseHandle(child.hThread);
  const DWORD waited = WaitForSingleObject(child.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  CloseHandle(child.hProcess);
  if (waited != WAIT_OBJECT_0) {
    std::fprintf(stderr, "watcher_exit_test: the exit hangs (after 30 s)\n");
    return 1;
  }
  if (code != 3) {
    std::fprintf(stderr, "watcher_exit_test: the child exited with %lu, not 3\n",
                 static_cast<unsigned long>(code));
    return 1;
  }
  std::printf("watcher_exit_test: the process exited with 3 while the watcher held its lock\n");
  return 0;
}
