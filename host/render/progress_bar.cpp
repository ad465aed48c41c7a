/*
 * Redraws a single terminal line in place by starting each print with a carriage return. The
 * constructor turns a stream that is no terminal into null, which makes Show return at once, and
 * drawn_ tells the destructor whether there is a line to blank out.
 */
#include "progress_bar.h"

#include <io.h>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

ProgressBar::ProgressBar(FILE* stream, std::string label, double delay)
    : stream_(stream && _isatty(_fileno(stream)) ? stream : nullptr),
      label_(std::move(label)),
      delay_(delay),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {}

ProgressBar::~ProgressBar() {
  if (!drawn_) return;
  std::fprintf(stream_, "\r%*s\r", static_cast<int>(label_.size()) + 60, "");
  std::fflush(stream_);
}

void ProgressBar::Show(double fraction) {
  if (!stream_) return;
  double elapsed = SecondsSince(start_);
  if (elapsed < delay_ || (drawn_ && SecondsSince(lastDrawn_) < 0.2)) return;
  lastDrawn_ = std::chrono::steady_clock::now();
  drawn_ = true;
  const int width = 30;
  // Both parts become string lengths, so fraction must stay within 0 to 1; 0.5 gives 15 of each.
  int filled = static_cast<int>(fraction * width);
  std::string bar(filled, '#');
  bar.append(width - filled, '.');
  // Assumes a steady pace: 3 s spent at 0.25 leaves 9 s.
  double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
  std::fprintf(stream_, "\r%s [%s] %3d%%  %.0f s left ", label_.c_str(), bar.c_str(),
               static_cast<int>(fraction * 100.0), left);
  std::fflush(stream_);
}
