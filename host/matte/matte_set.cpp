/*
 * Turns a frame's G-buffer into the matte types a file declares. For each type DescribeMattes
 * builds the names indexed by key, scans the pixels' ranks for the keys in use, then hashes the
 * names into channel ids and a manifest.
 */
#include "matte_set.h"

#include <nlohmann/json.hpp>

#include "matte_hash.h"

const char* MatteTypeName(MatteType type) {
  switch (type) {
    case MatteType::kShape:
      return "CryptoObject";
    case MatteType::kMaterial:
      return "CryptoMaterial";
    case MatteType::kId:
      return "CryptoGBufferId";
  }
  return "";
}

std::vector<FrameMatteType> DescribeMattes(const GBuffer& gbuffer, const MatteKeys& keys,
                                           const Scene& scene) {
  std::vector<FrameMatteType> types;
  for (MatteType type : {MatteType::kShape, MatteType::kMaterial, MatteType::kId}) {
    if (type != MatteType::kId && !gbuffer.Layout().shapeMattes) continue;
    std::vector<std::string> names;
    // A name's position must equal its key in the G-buffer, since the ranks index seen directly
    // below.
    if (type == MatteType::kShape) names = keys.shapeNames;
    if (type == MatteType::kMaterial) names = keys.materialNames;
    if (type == MatteType::kId)
      for (int id = 0; id <= kLastNamedId; ++id) names.push_back(IdMatteName(scene, id));

    // Only the names that some pixel's rank holds go into the manifest.
    std::vector<bool> seen(names.size(), false);
    for (int y = 0; y < gbuffer.Height(); ++y)
      for (int x = 0; x < gbuffer.Width(); ++x) {
        const MatteRank* ranks = gbuffer.RanksOf(type, x, y);
        // The first negative key ends a pixel's ranks.
        for (int r = 0; r < gbuffer.Ranks() && ranks[r].key >= 0; ++r)
          seen[ranks[r].key] = true;
      }
    FrameMatteType t{type, MatteTypeName(type),
                     Hex8(MurmurHash3_32(MatteTypeName(type))).substr(0, 7), "",
                     std::vector<float>(names.size())};
    nlohmann::json manifest = nlohmann::json::object();
    for (size_t k = 0; k < names.size(); ++k) {
      // Every key gets an id, seen or not, so idOfKey can be indexed by key.
      t.idOfKey[k] = MatteIdFloat(names[k]);
      if (seen[k]) manifest[names[k]] = Hex8(MatteIdBits(names[k]));
    }
    // Replaces invalid UTF-8 in a name rather than throwing.
    t.manifest = manifest.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    types.push_back(std::move(t));
  }
  return types;
}
