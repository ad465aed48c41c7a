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

// By a table: the grid has few distinct channel values, and the power is slow.
double Linear(int byte) {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> table;
    for (int b = 0; b < 256; ++b) {
      double c = b / 255.0;
      table[b] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return table;
  }();
  return linear[byte];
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

double SquaredDistance(const Lab& p, const Lab& q) {
  return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

double Distance(const Lab& p, const Lab& q) { return std::sqrt(SquaredDistance(p, q)); }

const unsigned char kNoId[3] = {24, 24, 24};
constexpr double kFromNeighbour = 25;  // from the id before it, and from the ground

// Glasbey's way: each id takes, of the colours of a grid over the sRGB cube, the one farthest
// (in CIELAB) from every colour taken before it and from the ground, among those at least
// kFromNeighbour from the id just before and from the ground. Ids that sit side by side in a
// scene are usually numbered side by side, so the first ids differ most.
//
// The palette is made when a process first draws ids, so it is made cheaply: a colour's nearest
// distance is kept with its square, and the root taken again only where the square falls. The
// root never reverses an order, so the nearest distances are those of a root for every pair.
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
    const Lab ground = ToLab(kNoId);
    // Only the colours far enough from the ground can be taken, in the grid's order.
    std::vector<size_t> index;
    std::vector<Lab> labs;
    std::vector<double> nearestSquared, nearest;
    for (size_t i = 0; i < grid.size(); ++i) {
      Lab lab = ToLab(grid[i].data());
      double squared = SquaredDistance(lab, ground);
      if (std::sqrt(squared) < kFromNeighbour) continue;
      index.push_back(i);
      labs.push_back(lab);
      nearestSquared.push_back(squared);
      nearest.push_back(std::sqrt(squared));
    }
    // With no colour left to take, an id takes the grid's first, black, as its neighbour too.
    const Lab first = ToLab(grid[0].data());
    Lab previous = first;
    for (int id = 1; id < 256; ++id) {
      size_t best = labs.size();
      double bestDistance = -1;
      for (size_t i = 0; i < labs.size(); ++i) {
        if (nearest[i] <= bestDistance) continue;
        if (id > 1 && Distance(labs[i], previous) < kFromNeighbour) continue;
        best = i;
        bestDistance = nearest[i];
      }
      bool found = best < labs.size();
      const auto& rgb = grid[found ? index[best] : 0];
      std::copy(rgb.begin(), rgb.end(), colours[id]);
      previous = found ? labs[best] : first;
      for (size_t i = 0; i < labs.size(); ++i) {
        double squared = SquaredDistance(labs[i], previous);
        if (squared < nearestSquared[i]) {
          nearestSquared[i] = squared;
          nearest[i] = std::sqrt(squared);
        }
      }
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
