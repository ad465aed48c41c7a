// The benchmarks' clock: seconds on the steady clock, which only moves forward, so that the
// difference of two readings times a round.
#pragma once

#include <chrono>

inline double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
