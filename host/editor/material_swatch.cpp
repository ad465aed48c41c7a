/*
 * Updates the material once for the given time, then walks the bitmap row by row, shading the
 * pixels on the ball through one reused context and giving the rest the ground colour. Each
 * finished row is clamped to 16-bit channels and handed to the bitmap.
 */
#include "material_swatch.h"

#include <cmath>
#include <vector>

#include "bitmap.h"
#include "mtl.h"
#include "render_shade_context.h"

namespace {

WORD Channel(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 65535;
  // Adding a half rounds to nearest: 0.5 becomes 32767.5 + 0.5, stored as 32768.
  return static_cast<WORD>(v * 65535.0f + 0.5f);
}

}  // namespace

void RenderMaterialSwatch(Mtl* material, TimeValue t, Bitmap* bitmap) {
  int width = bitmap->Width(), height = bitmap->Height();
  if (width <= 0 || height <= 0) return;
  Interval valid = FOREVER;
  material->Update(t, valid);
  const float pi = 3.14159265f;
  RenderShadeContext sc;
  sc.time = t;
  sc.view = Point3(0, 0, -1);
  sc.ambient = AColor(0.1f, 0.1f, 0.1f, 1);
  sc.lightCount = 1;
  sc.lights[0] = {Normalize(Point3(-0.5f, 0.6f, 0.8f)), AColor(1, 1, 1, 1), true};
  std::vector<BMM_Color_64> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixel centres map to -1.1..1.1 on both axes, leaving a margin round the unit ball; at
      // width 100, x = 0 gives -1.089. Rows run downwards, so y is flipped.
      float px = (x + 0.5f) / width * 2.2f - 1.1f, py = 1.1f - (y + 0.5f) / height * 2.2f;
      float rr = px * px + py * py;
      AColor c(0.05f, 0.05f, 0.07f, 1);
      if (rr < 1.0f) {
        Point3 n(px, py, std::sqrt(1.0f - rr));
        sc.normal = n;
        sc.point = n;
        sc.uvw = Point3(0.5f + std::atan2(n.x, n.z) / (2 * pi), 0.5f + std::asin(n.y) / pi, 0);
        sc.duvw = Point3(1.0f / width, 1.0f / height, 0);
        // A fresh output keeps one pixel's result from carrying over into the next.
        sc.out = ShadeOutput();
        material->Shade(sc);
        c = sc.out.c;
      }
      row[x] = BMM_Color_64{Channel(c.r), Channel(c.g), Channel(c.b), 65535};
    }
    bitmap->PutPixels(0, y, width, row.data());
  }
}
