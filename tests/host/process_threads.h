// How many threads this process has, for tests of code that makes threads and lets them go.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

inline int ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return count;
}

// The count once it holds still: threads let go before end on their own, a while later.
inline int SettledThreadsOfThisProcess() {
  int count = ThreadsOfThisProcess();
  for (int tries = 0, again = -1; tries < 250 && again != count; ++tries, Sleep(20))
    again = count, count = ThreadsOfThisProcess();
  return count;
}

// Waits up to 10 seconds for the count to come to `count`; the count it came to.
inline int WaitForThreadsOfThisProcess(int count) {
  int now = ThreadsOfThisProcess();
  for (int ms = 0; ms < 10000 && now != count; ms += 5, Sleep(5)) now = ThreadsOfThisProcess();
  return now;
}
