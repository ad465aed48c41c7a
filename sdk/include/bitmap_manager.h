// The bitmap manager: the host's one maker of bitmaps, TheManager. Any thread may
// call it at any time; LastError speaks of the calling thread's own calls.
#pragma once

#include "bitmap.h"

class BMM_API BitmapManager {
 public:
  // A new bitmap of the description's size and storage kind, or null when the
  // description is null, the size is 0, the kind is not one the host makes or
  // memory runs out; then LastError() says why. The bitmap is released with its
  // DeleteThis.
  Bitmap* Create(BitmapInfo* bi);
  // Why this thread's last Create failed; empty after one that succeeded.
  const char* LastError();
};

extern BMM_API BitmapManager* TheManager;
