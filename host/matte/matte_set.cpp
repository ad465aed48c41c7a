#include "matte_set.h"

#include <algorithm>

#include "json_library.h"

#include "matte_hash.h"
#include "parallel_for.h"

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

// As the library writes an object, its strings written by the library, but no object of it made. An object's destructor allocates
// (it moves its members out to free them without recursion), and one that fails to ends the
// program, since a destructor may not throw: a string's frees and nothing more.
std::string ManifestText(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  auto quoted = [](const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string text = "{";
  for (const std::string& name : names) {
    if (text.size() > 1) text += ',';
    text += quoted(name) + ':' + quoted(Hex8(MatteIdBits(name)));
  }
  return text + '}';
}

std::vector<FrameMatteType> DescribeMattes(const GBuffer& gbuffer, const MatteKeys& keys,
                                           const Scene& scene, TaskQueue* helpers) {
  std::vector<FrameMatteType> types;
  for (MatteType type : {MatteType::kShape, MatteType::kMaterial, MatteType::kId}) {
    if (type != MatteType::kId && !gbuffer.Layout().shapeMattes) continue;
    std::vector<std::string> names;
    if (type == MatteType::kShape) names = keys.shapeNames;
    if (type == MatteType::kMaterial) names = keys.materialNames;
    if (type == MatteType::kId)
      for (int id = 0; id <= kLastNamedId; ++id) names.push_back(IdMatteName(scene, id));

    // Only the names that some pixel's rank holds go into the manifest: bands of rows looked
    // at on the helpers, each with names seen of its own.
    const int rows = RowsAPiece(gbuffer.Width(), 65536);
    int bands = (gbuffer.Height() + rows - 1) / rows;
    std::vector<std::vector<char>> seenInBand(bands, std::vector<char>(names.size(), 0));
    ParallelFor(helpers, bands, [&](int band) {
      std::vector<char>& seen = seenInBand[band];
      int ranks = gbuffer.Ranks();
      for (int y = band * rows; y < std::min(gbuffer.Height(), (band + 1) * rows); ++y) {
        const MatteRank* row = gbuffer.RanksOf(type, 0, y);  // the row's pixels one after another
        for (int x = 0; x < gbuffer.Width(); ++x, row += ranks)
          for (int r = 0; r < ranks && row[r].key >= 0; ++r) seen[row[r].key] = 1;
      }
    });
    std::vector<char> seen(names.size(), 0);
    for (const std::vector<char>& band : seenInBand)
      for (size_t k = 0; k < names.size(); ++k) seen[k] |= band[k];
    FrameMatteType t{type, MatteTypeName(type),
                     Hex8(MurmurHash3_32(MatteTypeName(type))).substr(0, 7), "",
                     std::vector<float>(names.size())};
    std::vector<std::string> shown;
    for (size_t k = 0; k < names.size(); ++k) {
      t.idOfKey[k] = MatteIdFloat(names[k]);
      if (seen[k]) shown.push_back(names[k]);
    }
    t.manifest = ManifestText(std::move(shown));
    types.push_back(std::move(t));
  }
  return types;
}
