#include "module_strings.h"

#include <cstdlib>

namespace {

// LoadStringA copies at most size - 1 characters and cuts a longer text without saying so; a
// read that fills the buffer is therefore tried again with twice the room. 256 covers every
// ordinary text in one call; the cap stops the loop on a corrupt resource.
constexpr int kFirstBufferSize = 256;
constexpr int kMaxBufferSize = 65536;

}  // namespace

CStr LoadModuleString(HINSTANCE module, int id) {
  // malloc rather than a std::vector: nothing here may throw out of util.dll.
  CStr text;
  for (int size = kFirstBufferSize; size <= kMaxBufferSize; size *= 2) {
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (buffer == nullptr) break;
    int copied = LoadStringA(module, static_cast<UINT>(id), buffer, size);
    bool complete = copied < size - 1 || size == kMaxBufferSize;
    if (copied > 0 && complete) {
      buffer[copied] = '\0';
      text = buffer;
    }
    std::free(buffer);
    if (copied <= 0 || complete) break;
  }
  return text;
}
