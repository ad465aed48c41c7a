#include "effects.h"

#include <algorithm>

#include "parallel_for.h"

namespace {

// The copy in bands of rows on the helpers: made on one thread, it is a pass over fresh memory
// ahead of every effect, which holds up the frame's files.
void CopyInto(const Image& beauty, Image* copy, TaskQueue* helpers) {
  if (copy->width != beauty.width || copy->height != beauty.height) {
    *copy = Image();  // the old pixels go before the new ones come
    *copy = Image::Unfilled(beauty.width, beauty.height);
  }
  const int rows = RowsAPiece(beauty.width, 16384);
  ParallelFor(helpers, (beauty.height + rows - 1) / rows, [&](int band) {
    size_t from = size_t(band) * rows * beauty.width;
    size_t to = std::min(beauty.pixels.size(), from + size_t(rows) * beauty.width);
    std::copy(beauty.pixels.begin() + from, beauty.pixels.begin() + to,
              copy->pixels.begin() + from);
  });
}

}  // namespace

void ApplyEffects(const std::vector<Effect>& effects, const Image& beauty, const GBuffer& gbuffer,
                  Image* final, TaskQueue* helpers) {
  CopyInto(beauty, final, helpers);
  for (const Effect& effect : effects) {
    switch (effect.kind) {
      case EffectKind::Glow:
        ApplyGlow(effect, gbuffer, final, helpers);
        break;
      case EffectKind::ColourCorrect:
        ApplyColourCorrect(effect, gbuffer, final);
        break;
    }
  }
}

Image ApplyEffects(const std::vector<Effect>& effects, const Image& beauty, const GBuffer& gbuffer,
                   TaskQueue* helpers) {
  Image image;
  ApplyEffects(effects, beauty, gbuffer, &image, helpers);
  return image;
}
