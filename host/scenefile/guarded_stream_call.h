// GuardedStreamCall: runs the body of a stream call that a module makes, so that no exception
// (memory for the bytes, a message or a level) reaches the module's frames: one that is thrown
// marks the stream failed, and the call returns IO_ERROR.
#pragma once

#include "io_result.h"

template <typename F>
IOResult GuardedStreamCall(bool& failed, F&& body) {
  try {
    return body();
  } catch (...) {
    failed = true;
    return IO_ERROR;
  }
}
