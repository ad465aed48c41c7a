#include "effects.h"

Image ApplyEffects(const std::vector<Effect>& effects, const Image& beauty, const GBuffer& gbuffer,
                   TaskQueue* helpers) {
  Image image = beauty;
  for (const Effect& effect : effects) {
    switch (effect.kind) {
      case EffectKind::Glow:
        ApplyGlow(effect, gbuffer, &image, helpers);
        break;
      case EffectKind::ColourCorrect:
        ApplyColourCorrect(effect, gbuffer, &image);
        break;
    }
  }
  return image;
}
