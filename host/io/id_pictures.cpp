#include "id_pictures.h"

#include <cmath>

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
  if (id == 0) {
    rgb[0] = rgb[1] = rgb[2] = 24;
    return;
  }
  // Golden-ratio steps around the hue circle keep neighbouring ids far apart.
  float hue = std::fmod(0.13f + id * 0.618034f, 1.0f) * 6.0f;
  float f = hue - std::floor(hue);
  float s = 0.75f, v = 0.95f;
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  float r, g, b;
  switch (static_cast<int>(hue) % 6) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  rgb[0] = static_cast<unsigned char>(r * 255);
  rgb[1] = static_cast<unsigned char>(g * 255);
  rgb[2] = static_cast<unsigned char>(b * 255);
}

Picture8 IdFalseColour(const GBuffer& gbuffer) {
  Picture8 picture(gbuffer.Width(), gbuffer.Height(), 3);
  for (int y = 0; y < gbuffer.Height(); ++y)
    for (int x = 0; x < gbuffer.Width(); ++x) IdColour(gbuffer.Id(x, y), picture.At(x, y));
  return picture;
}
