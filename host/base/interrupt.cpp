#include "interrupt.h"

#include <windows.h>

#include <cstdio>
#include <map>

#include "exit_code.h"
#include "sync.h"

namespace {

// Files are written from more than one thread.
Mutex filesMutex;
// Each with its writer's handle: a file is removed only once its last handle is closed, which
// would be after the process ended, where a script that looks at once still sees it.
std::map<std::wstring, HANDLE> files;

BOOL WINAPI EndOnInterrupt(DWORD event) {
  // Held to the end: no file is made, put in place or removed after those removed here.
  filesMutex.lock();
  // The handles are closed under their writers, which end with the process a moment later:
  // no handle is made meanwhile, while this holds the lock, that a writer could write into.
  for (const auto& file : files) {
    CloseHandle(file.second);
    DeleteFileW(file.first.c_str());
  }
  // The other events (SIGTERM under Wine, the console closed) end the program as the system
  // ends it, once the files are gone.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // What the command printed stays before the last line; the console's own call, so that no
  // lock of the runtime's streams that another thread holds is waited for.
  std::fflush(stdout);
  const char said[] =
      "host: interrupted: the files being written were removed; those finished are whole\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &written, nullptr);
  // At once, the other threads with it: an exit that waits for them lets them write on.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(ExitCode::kInterrupted));
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(EndOnInterrupt, TRUE); }

HANDLE CreateRemovedOnInterrupt(const std::wstring& path, const std::function<HANDLE()>& create) {
  std::lock_guard<Mutex> lock(filesMutex);
  HANDLE file = create();
  if (file != INVALID_HANDLE_VALUE) files[path] = file;
  return file;
}

void EndRemovedOnInterrupt(const std::wstring& path, const std::function<void()>& end) {
  std::lock_guard<Mutex> lock(filesMutex);
  end();
  files.erase(path);
}

void KeepOnInterrupt(const std::wstring& path) {
  std::lock_guard<Mutex> lock(filesMutex);
  files.erase(path);
}
