// Work shared out between the caller and helpers: every piece once, and the caller finishes
// alone when the helpers are busy elsewhere, with nothing left for them when they come free.
#include "parallel_for.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <vector>

#include "held_threads.h"

namespace {

TEST(ParallelForTest, EveryPieceRunsOnceWhetherHelpersComeOrNot) {
  struct Case {
    const char* name;
    int threads;       // the helpers' queue; 0 for none
    bool helpersBusy;  // every helper held until the call has returned
  };
  const Case cases[] = {
      {"no helpers", 0, false}, {"three helpers", 3, false}, {"helpers all busy", 2, true}};
  for (const Case& c : cases) {
    TaskQueue queue(c.threads);
    HeldThreads held(queue, c.helpersBusy ? c.threads : 0);
    // With free helpers, whoever takes piece 0 (the first taken) waits there until a piece
    // after it has run, which another thread must have run: helpers that are free join however
    // slowly the machine lets them start, and the test waits on that, never on a time.
    std::vector<std::atomic<int>> runs(100);
    std::vector<DWORD> ranOn(runs.size());
    bool helpersFree = c.threads > 0 && !c.helpersBusy;
    HANDLE laterRan = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ParallelFor(c.threads ? &queue : nullptr, static_cast<int>(runs.size()), [&](int i) {
      ranOn[i] = GetCurrentThreadId();
      // A hang guard, not a timing: had no helper come, the threads' count below fails.
      if (i == 0 && helpersFree) WaitForSingleObject(laterRan, 60000);
      if (i > 0) SetEvent(laterRan);
      ++runs[i];
    });
    CloseHandle(laterRan);
    int wrong = 0;
    for (auto& r : runs) wrong += r.load() != 1;
    EXPECT_EQ(0, wrong) << c.name << ": pieces not run exactly once when the call returned";
    std::set<DWORD> threads(ranOn.begin(), ranOn.end());
    if (c.threads > 0 && !c.helpersBusy)
      EXPECT_GT(threads.size(), 1u) << c.name << ": the caller ran every piece itself";
    else
      EXPECT_EQ(std::set<DWORD>{GetCurrentThreadId()}, threads) << c.name;
  }  // the queue ends here: late helpers have run, and found nothing to take
}

}  // namespace
