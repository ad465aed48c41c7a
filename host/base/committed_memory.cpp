#include "committed_memory.h"

#include <windows.h>
// windows.h first: psapi.h uses its types.
#include <psapi.h>

size_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}
