/*
 * Moves each selected pixel towards its corrected colour, in place, a row of coverage weights at a
 * time.
 */
#include "effects.h"

void ApplyColourCorrect(const Effect& effect, const GBuffer& gbuffer, Image* image) {
  std::vector<float> weights(gbuffer.Width());
  for (int y = 0; y < gbuffer.Height(); ++y) {
    gbuffer.CoverageRow(y, effect.id, weights.data());
    for (int x = 0; x < gbuffer.Width(); ++x) {
      float weight = weights[x];
      if (weight <= 0.0f) continue;
      AColor& c = image->At(x, y);
      float r = c.r * effect.colour.r, g = c.g * effect.colour.g, b = c.b * effect.colour.b;
      // Taken after the gain, so saturation 0 turns the gained colour grey.
      float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      r = luminance + (r - luminance) * effect.saturation + effect.brightness;
      g = luminance + (g - luminance) * effect.saturation + effect.brightness;
      b = luminance + (b - luminance) * effect.saturation + effect.brightness;
      // At weight 0.25, a channel of 0.4 corrected to 0.8 becomes 0.5.
      c.r += (r - c.r) * weight;
      c.g += (g - c.g) * weight;
      c.b += (b - c.b) * weight;
    }
  }
}
