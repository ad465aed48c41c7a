#include <cstring>

#include "bitmap.h"

BitmapInfo::BitmapInfo()
    : width_(0), height_(0), type_(BMM_NO_TYPE), aspect_(1.0f), gamma_(1.0f), name_{} {}

BitmapInfo::~BitmapInfo() = default;

void BitmapInfo::SetName(const char* name) {
  // A name longer than the fixed buffer is cut rather than overrun it; null clears it.
  if (name == nullptr) name = "";
  std::strncpy(name_, name, MAX_PATH - 1);
  name_[MAX_PATH - 1] = '\0';
}
