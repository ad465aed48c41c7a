#include "id_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

Picture8 IdGrey(const GBuffer& gbuffer) {
  Picture8 picture(gbuffer.Width(), gbuffer.Height(), 1);
  for (int y = 0; y < gbuffer.Height(); ++y)
    for (int x = 0; x < gbuffer.Width(); ++x) {
      int id = gbuffer.Id(x, y);
      *picture.At(x, y) = static_cast<unsigned char>(id < 0 ? 0 : id > 255 ? 255 : id);
    }
  return picture;
}

namespace {

struct Lab {
  double l, a, b;
};

double Linear(int byte) {
  double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Lab ToLab(const unsigned char rgb[3]) {
  double r = Linear(rgb[0]), g = Linear(rgb[1]), b = Linear(rgb[2]);
  // sRGB to XYZ, relative to the D65 white.
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Distance(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

const unsigned char kNoId[3] = {24, 24, 24};
constexpr double kFromNeighbour = 25;  // from the id before it, and from the ground

// Glasbey's way: each id takes, of the colours of a grid over the sRGB cube, the one farthest
// (in CIELAB) from every colour taken before it and from the ground, among those at least
// kFromNeighbour from the id just before and from the ground. Ids that sit side by side in a
// scene are usually numbered side by side, so the first ids differ most.
struct Palette {
  unsigned char colours[256][3];

  Palette() {
    std::copy(kNoId, kNoId + 3, colours[0]);
    const int kSteps = 18;
    std::vector<std::array<unsigned char, 3>> grid;
    for (int r = 0; r < kSteps; ++r)
      for (int g = 0; g < kSteps; ++g)
        for (int b = 0; b < kSteps; ++b)
          grid.push_back({static_cast<unsigned char>(r * 255 / (kSteps - 1)),
                          static_cast<unsigned char>(g * 255 / (kSteps - 1)),
                          static_cast<unsigned char>(b * 255 / (kSteps - 1))});
    std::vector<Lab> labs;
    for (const auto& rgb : grid) labs.push_back(ToLab(rgb.data()));
    const Lab ground = ToLab(kNoId);
    std::vector<double> nearest(grid.size());
    for (size_t i = 0; i < grid.size(); ++i) nearest[i] = Distance(labs[i], ground);
    size_t previous = 0;
    for (int id = 1; id < 256; ++id) {
      size_t best = 0;
      double bestDistance = -1;
      for (size_t i = 0; i < grid.size(); ++i) {
        if (nearest[i] <= bestDistance || Distance(labs[i], ground) < kFromNeighbour) continue;
        if (id > 1 && Distance(labs[i], labs[previous]) < kFromNeighbour) continue;
        best = i;
        bestDistance = nearest[i];
      }
      std::copy(grid[best].begin(), grid[best].end(), colours[id]);
      previous = best;
      for (size_t i = 0; i < grid.size(); ++i) nearest[i] = std::min(nearest[i], Distance(labs[i], labs[best]));
    }
  }
};

}  // namespace

void IdColour(int id, unsigned char rgb[3]) {
  static const Palette palette;
  const unsigned char* c = palette.colours[id < 0 ? 0 : id > 255 ? 255 : id];
  std::copy(c, c + 3, rgb);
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
