// A progress bar with percent and time left, for work that takes more than about a second. It
// draws nothing before a second has passed, and nothing at all when its stream is not a
// terminal, so that logs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class ProgressBar {
 public:
  // `delay` is how long the bar waits before it first draws, in seconds.
  ProgressBar(FILE* stream, std::string label, double delay = 1.0);
  ~ProgressBar();  // clears the bar's line if it drew one

  // Redraws the bar at `fraction` (0 to 1) done, at most a few times a second.
  void Show(double fraction);

  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  FILE* stream_;
  std::string label_;
  double delay_;
  std::chrono::steady_clock::time_point start_, lastDrawn_;
  bool drawn_ = false;
};
