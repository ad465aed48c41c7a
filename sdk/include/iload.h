// ILoad: the stream that an object reads itself from when the host loads a
// scene, chunk by chunk at the level that the object's data begins.
//
// OpenChunk opens the next chunk of the current level: IO_OK when one opened,
// IO_END when the level has no more, IO_ERROR when the stream is damaged (a
// length that runs past the enclosing chunk, a truncated file). CloseChunk
// skips whatever of the chunk was not read and returns to its level.
//
// The host implements this interface; plug-ins only call it.
#pragma once

#include <windows.h>

#include "cstr.h"
#include "io_result.h"
#include "post_load_callback.h"

class ILoad {
 public:
  virtual IOResult OpenChunk() = 0;
  virtual USHORT CurChunkID() = 0;
  virtual IOResult CloseChunk() = 0;
  virtual ULONG CurChunkLength() = 0;  // bytes of data in the open chunk

  // Reads up to `nbytes` bytes of the open chunk; reading past its end is an
  // error. `nread` (may be null) gets the count actually read.
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
  // A NUL-terminated text as WriteCString wrote it.
  virtual IOResult ReadCString(CStr& text) = 0;
  // A path as ISave::WriteFileName wrote it, resolved by the host to the file it names now.
  virtual IOResult ReadFileName(CStr& path) { return ReadCString(path); }
  // Has the host call `callback` once the whole load is done (post_load_callback.h).
  virtual void RegisterPostLoadCallback(PostLoadCallback* callback) = 0;

 protected:
  ~ILoad() = default;
};
