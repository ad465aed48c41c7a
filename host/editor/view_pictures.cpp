/*
 * Turns a rendered pass into bytes for the screen and translates between matte names and keys.
 * ViewPicture picks the source by mode; the two matte modes walk the ranks of each pixel in the
 * G-buffer, the overlay on top of the sRGB final image. A shape's or material's key is an index
 * into the pass's own name lists, so MatteKeyOf and MatteNameOf need the same pass to agree, while
 * an id is its own key.
 */
#include "view_pictures.h"

#include <algorithm>
#include <cmath>

#include "id_pictures.h"
#include "matte_names.h"

namespace {

// Shapes' and materials' keys count from 0; ids from 1, as IdColour numbers them.
void KeyColour(MatteType type, int key, unsigned char rgb[3]) {
  // Key 0 takes colour 1 and key 254 colour 255; key 255 wraps round to 1 again, so keys 255 apart
  // share a colour.
  IdColour(type == MatteType::kId ? key : 1 + key % 255, rgb);
}

// Clamped before the cast: a sum that rounding pushed up to 256 would otherwise wrap to 0.
unsigned char Byte(float v) {
  return static_cast<unsigned char>(std::lround(std::min(255.0f, std::max(0.0f, v))));
}

Picture8 Mattes(const ViewPass& pass, MatteType type) {
  const GBuffer& g = pass.rendered.gbuffer;
  Picture8 picture(g.Width(), g.Height(), 3);
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      const MatteRank* ranks = g.RanksOf(type, x, y);
      float sum[3] = {0, 0, 0};
      // A negative key ends the list of ranks. Coverage without a key adds nothing, so a channel
      // of 200 at coverage 0.5 comes out as 100.
      for (int r = 0; r < g.Ranks() && ranks[r].key >= 0; ++r) {
        unsigned char rgb[3];
        KeyColour(type, ranks[r].key, rgb);
        for (int c = 0; c < 3; ++c) sum[c] += rgb[c] * ranks[r].coverage;
      }
      for (int c = 0; c < 3; ++c) picture.At(x, y)[c] = Byte(sum[c]);
    }
  return picture;
}

Picture8 Picked(const ViewPass& pass, MatteType type, const std::vector<int>& picked) {
  Picture8 picture = ToSrgb(pass.final, 3);
  const GBuffer& g = pass.rendered.gbuffer;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      const MatteRank* ranks = g.RanksOf(type, x, y);
      float coverage = 0;
      for (int r = 0; r < g.Ranks() && ranks[r].key >= 0; ++r)
        if (std::find(picked.begin(), picked.end(), ranks[r].key) != picked.end())
          coverage += ranks[r].coverage;
      // The cap keeps the overlay at kPickedOpacity even if the coverages add up to slightly more
      // than 1. At half coverage a is 0.3, and a red of 200 becomes 200 * 0.7 + 40 * 0.3 = 152.
      float a = kPickedOpacity * std::min(1.0f, coverage);
      unsigned char* p = picture.At(x, y);
      for (int c = 0; c < 3; ++c) p[c] = Byte(p[c] * (1 - a) + kPickedColour[c] * a);
    }
  return picture;
}

}  // namespace

Picture8 ViewPicture(const ViewPass& pass, ViewShows shows, MatteType type,
                     const std::vector<int>& picked) {
  switch (shows) {
    case ViewShows::kBeauty:
      return ToSrgb(pass.rendered.beauty, 3);
    case ViewShows::kFinal:
      return ToSrgb(pass.final, 3);
    case ViewShows::kIds:
      return IdFalseColour(pass.rendered.gbuffer);
    case ViewShows::kMattes:
      return Mattes(pass, type);
    case ViewShows::kPicked:
      return Picked(pass, type, picked);
  }
  return Picture8();
}

int MatteKeyOf(const Scene& scene, const ViewPass& pass, MatteType type, const std::string& name) {
  if (type == MatteType::kId) {
    // Searched upwards, so of two ids with the same name the lower one wins.
    for (int id = kFirstNamedId; id <= kLastNamedId; ++id)
      if (IdMatteName(scene, id) == name) return id;
    return -1;
  }
  const MatteKeys* keys = pass.rendered.matteKeys.get();
  if (!keys) return -1;
  const std::vector<std::string>& names =
      type == MatteType::kShape ? keys->shapeNames : keys->materialNames;
  auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

std::string MatteNameOf(const Scene& scene, const ViewPass& pass, MatteType type, int key) {
  if (type == MatteType::kId) return IdMatteName(scene, key);
  const MatteKeys* keys = pass.rendered.matteKeys.get();
  const std::vector<std::string>* names =
      keys ? (type == MatteType::kShape ? &keys->shapeNames : &keys->materialNames) : nullptr;
  // The -1 that MatteKeyOf gives for an unknown name ends here as an empty name.
  if (!names || key < 0 || key >= static_cast<int>(names->size())) return "";
  return (*names)[key];
}
