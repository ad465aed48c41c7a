// The main of every test program: GoogleTest's, except that the tests run on a thread of their
// own and the process exits only once the other threads have ended.
//
// Under Wine a process that exits while another of its threads is still alive crashes now and
// then (about one exit in two hundred), after every test has passed. GoogleTest's thread-local
// storage on Windows starts such a thread, which waits for the end of the thread that first
// used it, as SCOPED_TRACE does. Run on the main thread, that watcher outlives the tests; run
// on a thread that ends, it ends too.
//
// The tests are the only mouse their controls have: they post its messages. The desktop's
// pointer is shared with every test program running beside this one, and whenever a window
// appears or goes under it, Wine delivers its position as a move to the window that holds the
// capture, such as a spinner in the middle of a posted drag. The tests' thread drops those.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

// The threads of this process other than the calling one, or -1 when they cannot be listed.
int OtherThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) ++count;
  CloseHandle(snapshot);
  return count;
}

// Drops every mouse message that comes from the desktop's pointer; posted ones never pass here.
LRESULT CALLBACK DropPointerInput(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0) return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int result = 1;
  std::thread tests([&result] {
    HHOOK pointer = SetWindowsHookExA(WH_MOUSE, DropPointerInput, nullptr, GetCurrentThreadId());
    if (!pointer) {
      fprintf(stderr, "test main: the desktop's pointer cannot be kept from the tests (%lu)\n",
              GetLastError());
      return;
    }
    result = RUN_ALL_TESTS();
    UnhookWindowsHookEx(pointer);
  });
  tests.join();

  // The watcher ends within moments of the tests' thread. A thread that a test left running
  // fails the program: it would make the exit crash now and then, here as in the host.
  constexpr int kWaitMs = 2000;
  int others = OtherThreads();
  for (int waited = 0; others > 0 && waited < kWaitMs; ++waited) {
    Sleep(1);
    others = OtherThreads();
  }
  if (others > 0) {
    fprintf(stderr, "test main: %d thread(s) still running %d ms after the tests ended\n", others,
            kWaitMs);
    return 1;
  }
  return result;
}
