#include "id_pictures.h"

#include <algorithm>

Picture8 IdGrey(const GBuffer& gbuffer) {
  Picture8 picture(gbuffer.Width(), gbuffer.Height(), 1);
  for (int y = 0; y < gbuffer.Height(); ++y)
    for (int x = 0; x < gbuffer.Width(); ++x) {
      int id = gbuffer.Id(x, y);
      *picture.At(x, y) = static_cast<unsigned char>(id < 0 ? 0 : id > 255 ? 255 : id);
    }
  return picture;
}

void IdColour(int id, unsigned char rgb[3]) {
  // Hues far apart for the ids a scene uses most, then the same hues darker and darker.
  static const unsigned char kPalette[12][3] = {{230, 120, 30},  {50, 110, 230}, {70, 200, 80},
                                                {255, 220, 40},  {200, 60, 200}, {40, 200, 210},
                                                {220, 40, 50},   {140, 90, 230}, {170, 230, 60},
                                                {250, 140, 180}, {20, 130, 120}, {150, 100, 50}};
  if (id <= 0) {
    rgb[0] = rgb[1] = rgb[2] = 24;
    return;
  }
  const unsigned char* c = kPalette[(id - 1) % 12];
  int shade = 4 - ((id - 1) / 12) % 3;  // 4, 3, 2 quarters of full brightness
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>(c[k] * shade / 4);
}

Picture8 IdFalseColour(const GBuffer& gbuffer) {
  Picture8 picture(gbuffer.Width(), gbuffer.Height(), 3);
  unsigned char none[3], colour[3];
  IdColour(0, none);
  for (int y = 0; y < gbuffer.Height(); ++y)
    for (int x = 0; x < gbuffer.Width(); ++x) {
      // The id mattes mixed by their coverage: soft edges, as a compositor sees them.
      const MatteRank* ranks = gbuffer.RanksOf(MatteType::kId, x, y);
      float mix[3] = {0, 0, 0}, covered = 0;
      for (int r = 0; r < gbuffer.Ranks() && ranks[r].key >= 0; ++r) {
        IdColour(ranks[r].key, colour);
        for (int k = 0; k < 3; ++k) mix[k] += ranks[r].coverage * colour[k];
        covered += ranks[r].coverage;
      }
      unsigned char* p = picture.At(x, y);
      for (int k = 0; k < 3; ++k)
        p[k] =
            static_cast<unsigned char>(mix[k] + (1.0f - std::min(covered, 1.0f)) * none[k] + 0.5f);
    }
  return picture;
}
