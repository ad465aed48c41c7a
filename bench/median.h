// The median of a benchmark's rounds, so that one round slowed by the rest of the machine
// moves the result no more than one quick round does.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
