#include "bitmap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap_storage.h"

namespace {

std::atomic<int> liveBitmaps{0};  // bitmaps are made and deleted on any thread

}  // namespace

int LiveBitmapCount() { return liveBitmaps; }

Bitmap::Bitmap() : storage_(nullptr) { ++liveBitmaps; }

Bitmap::~Bitmap() {
  if (storage_ != nullptr) {
    std::free(storage_->words);
    delete storage_;
  }
  --liveBitmaps;
}

int Bitmap::Width() { return storage_ == nullptr ? 0 : storage_->width; }

int Bitmap::Height() { return storage_ == nullptr ? 0 : storage_->height; }

int Bitmap::Type() { return storage_ == nullptr ? BMM_NO_TYPE : storage_->type; }

namespace {

// The first word of pixel (x, y), or null when [x, x + count) of row y is not all inside. The
// sum is formed in 64 bits so that a huge x or count cannot wrap round into range.
WORD* SpanStart(BitmapStorage* storage, int x, int y, int count) {
  if (storage == nullptr || count <= 0 || x < 0 || y < 0 || y >= storage->height) return nullptr;
  if (static_cast<int64_t>(x) + count > storage->width) return nullptr;
  size_t pixel = static_cast<size_t>(y) * storage->width + x;
  return storage->words + pixel * storage->wordsPerPixel;
}

}  // namespace

int Bitmap::GetPixels(int x, int y, int count, BMM_Color_64* pixels) {
  WORD* words = SpanStart(storage_, x, y, count);
  if (words == nullptr || pixels == nullptr) return 0;
  if (storage_->type == BMM_GRAY_16) {
    // Each pixel as two 32-bit stores (r and g; b and an opaque alpha), not four 16-bit ones.
    static_assert(sizeof(BMM_Color_64) == 2 * sizeof(uint32_t), "a pixel is two 32-bit words");
    for (int i = 0; i < count; ++i) {
      const uint32_t grey = words[i];
      const uint32_t pair[2] = {grey * 0x10001u, grey | 0xFFFF0000u};
      std::memcpy(&pixels[i], pair, sizeof pair);
    }
  } else {
    for (int i = 0; i < count; ++i, words += 4) {
      pixels[i] = {words[0], words[1], words[2], words[3]};
    }
  }
  return 1;
}

int Bitmap::PutPixels(int x, int y, int count, BMM_Color_64* pixels) {
  WORD* words = SpanStart(storage_, x, y, count);
  if (words == nullptr || pixels == nullptr) return 0;
  if (storage_->type == BMM_GRAY_16) {
    for (int i = 0; i < count; ++i) {
      const BMM_Color_64& p = pixels[i];
      words[i] = static_cast<WORD>((unsigned(p.r) + p.g + p.b) / 3);
    }
  } else {
    for (int i = 0; i < count; ++i, words += 4) {
      words[0] = pixels[i].r;
      words[1] = pixels[i].g;
      words[2] = pixels[i].b;
      words[3] = pixels[i].a;
    }
  }
  return 1;
}

PBITMAPINFO Bitmap::ToDib(int depth, void*, BOOL) {
  if (storage_ == nullptr || depth != 24) return nullptr;
  const int width = storage_->width, height = storage_->height;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
  const size_t bits = stride * height;
  auto* info = static_cast<BITMAPINFOHEADER*>(LocalAlloc(LPTR, sizeof(BITMAPINFOHEADER) + bits));
  if (info == nullptr) return nullptr;
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = width;
  info->biHeight = height;  // positive: the last row comes first
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = static_cast<DWORD>(bits);

  auto to8 = [](WORD v) { return static_cast<BYTE>((v * 255u + 32767u) / 65535u); };
  BYTE* out = reinterpret_cast<BYTE*>(info + 1);
  BMM_Color_64 pixel;
  for (int y = 0; y < height; ++y) {
    BYTE* row = out + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      GetPixels(x, y, 1, &pixel);
      row[3 * x + 0] = to8(pixel.b);
      row[3 * x + 1] = to8(pixel.g);
      row[3 * x + 2] = to8(pixel.r);
    }
  }
  return reinterpret_cast<PBITMAPINFO>(info);
}

void Bitmap::DeleteThis() { delete this; }
