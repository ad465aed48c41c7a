// Bitmaps: a description (BitmapInfo) and pixel storage made from it by the
// bitmap manager. Pixels go in and out as 16-bit-a-channel colours, whatever
// the storage keeps.
//
// Storage kinds that the host makes: BMM_GRAY_16 keeps one 16-bit grey a pixel
// (colours are stored as the mean of r, g and b, rounded down; read back with
// r = g = b = grey and alpha 65535); BMM_TRUE_64 keeps all four channels. A new
// bitmap has every channel 0.
#pragma once

#include <windows.h>

#include "sdk_export.h"

struct BMM_Color_64 {
  WORD r, g, b, a;
};

constexpr int BMM_NO_TYPE = 0;
constexpr int BMM_GRAY_8 = 3;
constexpr int BMM_GRAY_16 = 4;
constexpr int BMM_TRUE_32 = 6;
constexpr int BMM_TRUE_64 = 7;

class BMM_API BitmapInfo {
 public:
  BitmapInfo();
  ~BitmapInfo();

  WORD Width() const { return width_; }
  WORD Height() const { return height_; }
  int Type() const { return type_; }
  float Aspect() const { return aspect_; }
  float Gamma() const { return gamma_; }
  const char* Name() const { return name_; }

  void SetWidth(WORD w) { width_ = w; }
  void SetHeight(WORD h) { height_ = h; }
  void SetType(int type) { type_ = type; }
  void SetAspect(float aspect) { aspect_ = aspect; }
  void SetGamma(float gamma) { gamma_ = gamma; }
  void SetName(const char* name);  // null clears it; cut to MAX_PATH - 1 characters

 private:
  WORD width_, height_;
  int type_;
  float aspect_, gamma_;
  char name_[MAX_PATH];
};

struct BitmapStorage;

class BMM_API Bitmap {
 public:
  int Width();   // 0 without storage
  int Height();  // 0 without storage
  int Type();

  // Reads or writes `count` pixels of row y from column x. Returns 1 when the
  // whole span lies in the bitmap, else 0 and nothing is read or written.
  int GetPixels(int x, int y, int count, BMM_Color_64* pixels);
  int PutPixels(int x, int y, int count, BMM_Color_64* pixels);

  // The pixels as a packed device-independent bitmap: a BITMAPINFOHEADER (40
  // bytes) directly followed by the bits, bottom-up, rows padded to four bytes,
  // no colour table. Only a depth of 24 is made (blue, green, red, each channel
  // rounded to 8 bits); `reserved` and `dither` are not used. The memory comes
  // from LocalAlloc and the caller frees it with LocalFree. Null without
  // storage, for another depth, or when memory runs out.
  PBITMAPINFO ToDib(int depth = 24, void* reserved = nullptr, BOOL dither = FALSE);

  void DeleteThis();

  // A copy would share the storage and free it twice.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

 private:
  friend class BitmapManager;
  Bitmap();
  ~Bitmap();
  BitmapStorage* storage_;
};
