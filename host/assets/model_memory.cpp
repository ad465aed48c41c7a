/*
 * Puts figures on what a mesh and a welding table hold in memory, and words the failure for a
 * model that exceeds its budget.
 */
#include "model_memory.h"

#include <cstdio>

uint64_t MeshBytes(uint64_t vertices, uint64_t triangles, bool uvs) {
  // With UVs a vertex takes 12 + 12 + 8 = 32 bytes; 4 vertices and 2 triangles make 152.
  return vertices * (uvs ? 32 : 24) + triangles * 12;
}

// An unordered_map node of a 24-byte key and a 4-byte value, its bucket and the allocator's
// header, on a 32-bit process.
uint64_t WeldingBytes(uint64_t corners) { return corners * 48; }

static std::string Gigabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

bool FailTooLarge(Failure* failure, const std::string& file, uint64_t bytes, uint64_t triangles,
                  size_t budget) {
  // Assumes cost grows evenly with triangles: 100 triangles at 200 bytes against a budget of 150
  // give 75.
  uint64_t fitting = bytes == 0 ? 0 : static_cast<uint64_t>(static_cast<double>(triangles) *
                                                            budget / static_cast<double>(bytes));
  std::string message = file + ": reading it takes " + Gigabytes(bytes) + " at its peak";
  if (triangles > 0) message += " for " + std::to_string(triangles) + " triangles";
  message += "; a model may take " + Gigabytes(budget) + " here";
  if (triangles > 0) message += ", about " + std::to_string(fitting) + " of its triangles";
  return Fail(failure, ExitCode::kEnvironmentFailed, message);
}
