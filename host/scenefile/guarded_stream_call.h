// GuardedStreamCall: runs the body of a stream call that a module makes, so that no exception
// (memory for the bytes, a message or a level) reaches the module's frames: one that is thrown
// is kept by `keepOutOfMemory` as the stream's fault where there is memory left to say so, the
// stream is marked failed, and the call returns IO_ERROR.
#pragma once

#include "io_result.h"

template <typename F, typename K>
IOResult GuardedStreamCall(bool& failed, K&& keepOutOfMemory, F&& body) {
  try {
    return body();
  } catch (...) {
    try {
      keepOutOfMemory();
    } catch (...) {  // no memory even for the message: the stream is failed all the same
    }
    failed = true;
    return IO_ERROR;
  }
}
