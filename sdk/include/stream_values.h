// Typed values in scene streams: each written and read whole, in the byte order
// of the machine (the host runs on i686 only), so that a short read is an error
// rather than a half-filled value.
#pragma once

#include <type_traits>

#include "iload.h"
#include "isave.h"

template <typename T>
IOResult WriteValue(ISave* isave, const T& value) {
  static_assert(std::is_trivially_copyable<T>::value, "only plain values go in as bytes");
  ULONG written = 0;
  IOResult r = isave->Write(&value, sizeof value, &written);
  if (r != IO_OK) return r;
  return written == sizeof value ? IO_OK : IO_ERROR;
}

// `value` is left as it was unless the whole value could be read.
template <typename T>
IOResult ReadValue(ILoad* iload, T& value) {
  static_assert(std::is_trivially_copyable<T>::value, "only plain values come out as bytes");
  T read;
  ULONG n = 0;
  IOResult r = iload->Read(&read, sizeof read, &n);
  if (r != IO_OK) return r;
  if (n != sizeof read) return IO_ERROR;
  value = read;
  return IO_OK;
}
