/*
 * Turns the reader's status codes into exceptions, so that code reading values can run straight
 * on. The first fault wins: Stop records its text in the reader but throws what the reader holds,
 * which is the earlier fault if there was one.
 */
#include "binary_values.h"

#include <cmath>

void BinaryValues::Stop(const std::string& what) {
  in_.KeepFault(what);
  throw in_.Fault();
}

void BinaryValues::StopOutOfMemory(const std::string& what) {
  in_.KeepFaultAt(in_.Offset(), what + ": out of memory", ExitCode::kEnvironmentFailed);
  throw in_.Fault();
}

// Throws directly and records nothing in a reader, which is why it can be static.
void BinaryValues::StopAt(size_t offset, const std::string& chunk, const std::string& what) {
  throw SceneReadError{": byte " + std::to_string(offset) + ", " + chunk, what};
}

void BinaryValues::ThrowIfFailed() {
  if (in_.Failed()) throw in_.Fault();
}

float BinaryValues::GetFloat() {
  float v = Get<float>();
  if (!std::isfinite(v)) Stop("a number that is not finite");
  return v;
}

int BinaryValues::GetInt(int low, int high, const char* what) {
  int32_t v = Get<int32_t>();
  if (v < low || v > high)
    Stop(std::string(what) + " " + std::to_string(v) + " lies outside " + std::to_string(low) +
         " to " + std::to_string(high));
  return v;
}

Point3 BinaryValues::GetPoint() {
  // Declarators are evaluated left to right, which constructor arguments need not be; reading
  // inside the call could swap the coordinates.
  float x = GetFloat(), y = GetFloat(), z = GetFloat();
  return Point3(x, y, z);
}

AColor BinaryValues::GetColour() {
  float r = GetFloat(), g = GetFloat(), b = GetFloat(), a = GetFloat();
  return AColor(r, g, b, a);
}

std::string BinaryValues::GetText() {
  CStr text;
  if (in_.ReadCString(text) != IO_OK) {
    ThrowIfFailed();
    Stop("a text could not be read");
  }
  return std::string(text);
}

uint32_t BinaryValues::GetCount(size_t itemBytes) {
  uint32_t n = Get<uint32_t>();
  size_t left = in_.ContentEnd() - in_.Offset();
  // Dividing avoids the overflow that n * itemBytes could meet. With 100 bytes left and items of
  // 33, a count of 3 passes and 4 is refused. An itemBytes of 0 turns the check off.
  if (itemBytes && n > left / itemBytes)
    Stop("a count of " + std::to_string(n) + " items, but only " + std::to_string(left) +
         " bytes are left in the chunk");
  return n;
}
