// Intervals of time: containment, intersection and the two named intervals.
#include "interval.h"

#include <gtest/gtest.h>

namespace {

// NEVER starts and ends at TIME_NegInfinity, yet it is empty, while an interval such as [5, 5]
// holds one time. Comparing start with end therefore does not tell an empty interval from a single
// instant; TIME_NegInfinity at both ends has to count as empty too.
TEST(Interval, NamedIntervals) {
  EXPECT_EQ(NEVER.Start(), TIME_NegInfinity);
  EXPECT_EQ(NEVER.End(), TIME_NegInfinity);
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would work in a wider type.
  EXPECT_EQ(FOREVER.Start(), -2147483647 - 1);
  EXPECT_EQ(FOREVER.End(), 2147483647);
  EXPECT_TRUE(Interval().Empty());
  EXPECT_FALSE(FOREVER.Empty());
}

TEST(Interval, Containment) {
  const struct {
    Interval interval;
    TimeValue t;
    bool inside;
  } cases[] = {
      {NEVER, 0, false},
      {NEVER, TIME_NegInfinity, false},  // the empty interval holds no time at all
      {FOREVER, TIME_NegInfinity, true},
      {FOREVER, TIME_PosInfinity, true},
      {Interval(10, 20), 10, true},
      {Interval(10, 20), 20, true},
      {Interval(10, 20), 21, false},
      {Interval(10, 20), 9, false},
      {Interval(5, 5), 5, true},
      {Interval(20, 10), 15, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.interval.InInterval(c.t), c.inside)
        << "[" << c.interval.Start() << ", " << c.interval.End() << "] at " << c.t;
}

// Both ends belong to an interval, so [10, 20] and [20, 30] still share the one time 20, while
// [10, 20] and [21, 30] share none and must give NEVER.
TEST(Interval, Intersection) {
  const struct {
    Interval a, b, expected;
  } cases[] = {
      {FOREVER, Interval(10, 20), Interval(10, 20)},
      {Interval(10, 20), Interval(15, 30), Interval(15, 20)},
      {Interval(10, 20), Interval(20, 30), Interval(20, 20)},
      {Interval(10, 20), Interval(21, 30), NEVER},
      {NEVER, FOREVER, NEVER},
      {FOREVER, NEVER, NEVER},
      {FOREVER, FOREVER, FOREVER},
  };
  for (const auto& c : cases) {
    Interval got = c.a & c.b;
    EXPECT_EQ(got, c.expected) << "got [" << got.Start() << ", " << got.End() << "]";
    // The in-place operator works on a copy, since the table is const, and must agree with the
    // binary one.
    Interval inPlace = c.a;
    inPlace &= c.b;
    EXPECT_EQ(inPlace, c.expected);
  }
}

// Empty intervals compare equal whatever their ends: [20, 10] equals [7, 3]. A plain comparison of
// starts and ends would fail here.
TEST(Interval, EveryEmptyIntervalIsNever) {
  const struct {
    Interval a, b;
    bool equal;
  } cases[] = {
      {Interval(20, 10), NEVER, true},
      {NEVER, Interval(20, 10), true},
      {Interval(20, 10), Interval(7, 3), true},
      {Interval(TIME_PosInfinity, TIME_NegInfinity), Interval(), true},
      {Interval(10, 20) & Interval(30, 40), Interval(40, 30), true},
      {Interval(20, 10), Interval(10, 20), false},
      {NEVER, Interval(TIME_NegInfinity, TIME_NegInfinity + 1), false},
      {NEVER, FOREVER, false},
      {Interval(5, 5), Interval(5, 5), true},
      {Interval(5, 5), Interval(5, 6), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << "[" << c.a.Start() << ", " << c.a.End() << "] == ["
                                   << c.b.Start() << ", " << c.b.End() << "]";
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

}  // namespace
