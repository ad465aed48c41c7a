// Work shared out between the caller and helpers: every piece once, and the caller finishes
// alone when the helpers are busy elsewhere, with nothing left for them when they come free.
#include "parallel_for.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

namespace {

TEST(ParallelForTest, EveryPieceRunsOnceWhetherHelpersComeOrNot) {
  struct Case {
    const char* name;
    int threads;      // the helpers' queue; 0 for none
    bool helpersBusy;  // every helper held until the call has returned
  };
  const Case cases[] = {
      {"no helpers", 0, false}, {"three helpers", 3, false}, {"helpers all busy", 2, true}};
  for (const Case& c : cases) {
    TaskQueue queue(c.threads);
    std::atomic<bool> hold{c.helpersBusy};
    std::atomic<int> holding{0};
    if (c.helpersBusy) {
      for (int i = 0; i < c.threads; ++i)
        queue.Post([&] {
          ++holding;
          while (hold) Sleep(1);
        });
      while (holding.load() < c.threads) Sleep(1);
    }
    std::vector<std::atomic<int>> runs(500);
    ParallelFor(c.threads ? &queue : nullptr, 500, [&](int i) { ++runs[i]; });
    int wrong = 0;
    for (auto& r : runs) wrong += r.load() != 1;
    EXPECT_EQ(0, wrong) << c.name << ": pieces not run exactly once when the call returned";
    hold = false;
  }  // the queue ends here: late helpers have run, and found nothing to take
}

}  // namespace
