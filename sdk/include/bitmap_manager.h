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

  int LiveBitmaps();  // bitmaps made and not yet deleted

  // The next `count` calls of Create fail as if memory had run out, so that
  // callers' failure paths can be exercised. A call replaces any count still
  // pending (0 cancels it); a Create that fails for a bad description uses one up
  // too and reports that fault. The count is shared by all threads.
  void FailNextCreates(int count);
};

extern BMM_API BitmapManager* TheManager;
