// What lies behind Bitmap's opaque storage pointer, shared by bitmap.cpp and the manager that
// makes it; not part of the public interface.
#pragma once

#include <windows.h>

#include <cstddef>

struct BitmapStorage {
  int width;
  int height;
  int type;           // BMM_GRAY_16 or BMM_TRUE_64
  int wordsPerPixel;  // 1 for grey, 4 for colour
  WORD* words;        // width * height * wordsPerPixel, row by row, from calloc
};

// Bitmaps that exist now; the manager reports it as LiveBitmaps().
int LiveBitmapCount();
