#include "bitmap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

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
    for (int i = 0; i < count; ++i) pixels[i] = {words[i], words[i], words[i], 65535};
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

void Bitmap::DeleteThis() { delete this; }
