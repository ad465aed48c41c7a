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
    // Pieces long enough that free helpers take some before the caller is through them all.
    std::vector<std::atomic<int>> runs(100);
    std::vector<DWORD> ranOn(runs.size());
    ParallelFor(c.threads ? &queue : nullptr, static_cast<int>(runs.size()), [&](int i) {
      Sleep(1);
      ranOn[i] = GetCurrentThreadId();
      ++runs[i];
    });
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
