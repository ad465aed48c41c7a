// The mattes of one frame in the matte format's terms. Each type has layers TYPE00, TYPE01, ...
// whose .R and .B hold the ids of ranks 2n and 2n+1 and .G and .A their coverage, and header
// attributes under cryptomatte/KEY/, KEY being the first 7 hex digits of the hash of the type's
// name: name, hash (MurmurHash3_32), conversion (uint32_to_float32) and manifest, a JSON object
// from each name that appears in the frame to the 8 hex digits of its id.
#pragma once

#include <string>
#include <vector>

#include "gbuffer.h"
#include "matte_names.h"
#include "scene.h"
#include "task_queue.h"

// "CryptoObject", "CryptoMaterial", "CryptoGBufferId": none is a prefix of another, since
// readers find a type's layers by its name.
const char* MatteTypeName(MatteType type);

struct FrameMatteType {
  MatteType type;
  std::string name;
  std::string key;
  std::string manifest;
  std::vector<float> idOfKey;  // the id channel's value for each of the G-buffer's keys
};

// The manifest of these names, {"name":"8 hex digits of its id",...}: JSON of the names in
// order, each once.
std::string ManifestText(std::vector<std::string> names);

// The types the G-buffer holds (shapes and materials only when their mattes are on); the
// helpers, when given, look at bands of rows.
std::vector<FrameMatteType> DescribeMattes(const GBuffer& gbuffer, const MatteKeys& keys,
                                           const Scene& scene, TaskQueue* helpers = nullptr);
