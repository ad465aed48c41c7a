// Pictures of windows as they are on the screen, read back with BitBlt from
// the window's device context (which, unlike PrintWindow, shows the child
// controls as they were drawn).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row by row from the top, three bytes a pixel

  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The client area of `hwnd`, or with `wholeWindow` the window with its frame and
// caption. False when the window or its pixels cannot be had.
bool CaptureWindow(HWND hwnd, bool wholeWindow, RgbImage* image);

// Writes `image` as a PNG file; false with *error saying what went wrong and where.
bool WritePng(const RgbImage& image, const std::string& path, std::string* error);
