// Time in ticks and intervals of time.
//
// An Interval is the closed range [start, end]. (TIME_NegInfinity,
// TIME_NegInfinity) is the empty interval NEVER: it contains no time at all,
// not even TIME_NegInfinity, so that a cache marked NEVER is stale for every
// time. Any interval whose start lies after its end is empty too, and equal to
// NEVER.
#pragma once

#include <climits>
#include <cstdint>

typedef int32_t TimeValue;

constexpr TimeValue TIME_NegInfinity = INT32_MIN;
constexpr TimeValue TIME_PosInfinity = INT32_MAX;
constexpr int TIME_TICKSPERSEC = 4800;
constexpr int TICKS_PER_FRAME = 160;  // 30 frames a second

inline int GetTicksPerFrame() { return TICKS_PER_FRAME; }

class Interval {
 public:
  Interval() : start_(TIME_NegInfinity), end_(TIME_NegInfinity) {}
  Interval(TimeValue start, TimeValue end) : start_(start), end_(end) {}

  TimeValue Start() const { return start_; }
  TimeValue End() const { return end_; }
  void Set(TimeValue start, TimeValue end) { start_ = start, end_ = end; }
  void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
  void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }

  bool Empty() const {
    return start_ > end_ || (start_ == TIME_NegInfinity && end_ == TIME_NegInfinity);
  }
  bool InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }

  // Intersection; disjoint or empty operands give NEVER.
  Interval operator&(const Interval& o) const {
    if (Empty() || o.Empty()) return Interval();
    Interval r(start_ > o.start_ ? start_ : o.start_, end_ < o.end_ ? end_ : o.end_);
    return r.Empty() ? Interval() : r;
  }
  Interval& operator&=(const Interval& o) { return *this = *this & o; }

  // Every empty interval is NEVER, whatever its ends.
  bool operator==(const Interval& o) const {
    if (Empty() || o.Empty()) return Empty() && o.Empty();
    return start_ == o.start_ && end_ == o.end_;
  }
  bool operator!=(const Interval& o) const { return !(*this == o); }

 private:
  TimeValue start_, end_;
};

#define NEVER Interval(TIME_NegInfinity, TIME_NegInfinity)
#define FOREVER Interval(TIME_NegInfinity, TIME_PosInfinity)
