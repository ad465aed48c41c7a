// ISave: the stream that an object writes itself into when the host saves a
// scene. Data is nested in chunks, each with a 16-bit id and a length that the
// host fills in when the chunk ends. An object writes only its own data; the
// host writes its references and their targets.
//
// The host implements this interface; plug-ins only call it.
#pragma once

#include <windows.h>

#include "io_result.h"

class ISave {
 public:
  virtual void BeginChunk(USHORT id) = 0;
  virtual void EndChunk() = 0;

  // Writes `nbytes` bytes into the open chunk; `written` (may be null) gets the
  // count actually written.
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* written) = 0;
  // A NUL-terminated text, NUL included; null writes the empty text.
  virtual IOResult WriteCString(const char* text) = 0;
  // A file's path, written as a text. The host may store it relative to the scene file, so that
  // a scene moved with its files still finds them; ILoad::ReadFileName gives it back whole.
  virtual IOResult WriteFileName(const char* path) { return WriteCString(path); }

 protected:
  ~ISave() = default;
};
