// The values of a binary scene file, read from its chunk stream and checked, the first fault
// ending the load with its place: "byte N, chunk ...: what". The binary reader and the reader of
// version 1's values (binary_reader_v1.h) share them.
#pragma once

#include <cstdint>
#include <string>

#include "chunk_reader.h"
#include "color.h"
#include "scene_read_error.h"
#include "stream_values.h"

class BinaryValues {
 public:
  explicit BinaryValues(ChunkReader& in) : in_(in) {}

  // Each ends the load with a SceneReadError (scene_read_error.h): at the reader's place,
  [[noreturn]] void Stop(const std::string& what);
  // at the reader's place with "what: out of memory", as the environment's failure (exit 4),
  [[noreturn]] void StopOutOfMemory(const std::string& what);
  // at `offset`, for a fault found after its chunk was read (`chunk` says which it was),
  [[noreturn]] static void StopAt(size_t offset, const std::string& chunk, const std::string& what);
  // or at the reader's own fault once the reader has failed.
  void ThrowIfFailed();

  template <typename T>
  T Get() {
    T v{};
    if (ReadValue(&in_, v) != IO_OK) {
      ThrowIfFailed();
      Stop("a value could not be read");
    }
    ThrowIfFailed();
    return v;
  }
  float GetFloat();  // a finite one
  int GetInt(int low, int high, const char* what);
  Point3 GetPoint();
  AColor GetColour();
  std::string GetText();
  // A count of items that each take at least `itemBytes` bytes of what is left of the chunk.
  uint32_t GetCount(size_t itemBytes);

 private:
  ChunkReader& in_;
};
