// The checks a glTF document passes before tinygltf reads it and its buffers: every value the
// reader uses, with its JSON path in the error, and the memory the read will take. tinygltf
// reports few of these faults, and none with a place; some (a count past 32 bits, a buffer
// outside the model's folder) it does not check at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exit_code.h"

// Where the JSON and the binary chunk lie in a GLB file.
struct GlbChunks {
  size_t jsonOffset = 0, jsonLength = 0;
  size_t binOffset = 0, binLength = 0;  // binLength 0: no binary chunk
};

// The container's header and chunks: magic, version 2, a length equal to the file's, chunks
// inside it. `file` names it in the error.
[[nodiscard]] bool SplitGlb(const std::vector<unsigned char>& bytes, const std::string& file,
                            GlbChunks* chunks, Failure* failure);

struct GltfDocumentPlace {
  std::string file;     // as the caller named it, for messages
  std::string folder;   // where its relative URIs resolve
  bool glb = false;
  size_t binLength = 0;      // a GLB's binary chunk, 0 when it has none
  uint64_t fileBytes = 0;    // what the reader holds of the file itself while tinygltf reads
};

struct GltfDocumentFacts {
  uint64_t peakBytes = 0;   // the read's peak: the file, tinygltf's buffers and the meshes made
  uint64_t triangles = 0;
  std::vector<std::string> warnings;  // what the reader passes over, one line a kind
};

// The extensions whose meaning the reader keeps; any other in extensionsRequired is an error.
bool IsSupportedGltfExtension(const std::string& name);

// True when the document is one the reader can read whole; else *failure names the file, the
// JSON path and the fault (exit 1).
[[nodiscard]] bool CheckGltfDocument(const nlohmann::json& document, const GltfDocumentPlace& place,
                                     GltfDocumentFacts* facts, Failure* failure);
