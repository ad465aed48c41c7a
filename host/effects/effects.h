// Post effects that select pixels by G-buffer id. Each takes the share of a pixel's samples
// that carry its id (GBuffer::Coverage) as its weight there, so that edges stay smooth:
// - Glow: light of `colour` times `intensity` spread from the selected samples over `size`
//   pixels (a Gaussian cut off at that distance along x and y), added to the image. Pixels
//   farther than `size` pixels from every selected sample keep their value.
// - ColourCorrect: within the selection, multiplies by `colour` (a gain), moves the saturation
//   (0 grey, 1 unchanged) and adds `brightness`; pixels without a selected sample keep their
//   value. Alpha is left alone.
#pragma once

#include <vector>

#include "gbuffer.h"
#include "image.h"
#include "scene.h"
#include "task_queue.h"

// Helpers, when given, take bands of rows; the image is the same to the byte without them.
void ApplyGlow(const Effect& effect, const GBuffer& gbuffer, Image* image,
               TaskQueue* helpers = nullptr);
void ApplyColourCorrect(const Effect& effect, const GBuffer& gbuffer, Image* image);

// The final image: the beauty image with every effect applied in order.
Image ApplyEffects(const std::vector<Effect>& effects, const Image& beauty, const GBuffer& gbuffer,
                   TaskQueue* helpers = nullptr);
// The same into *final, whose pixels serve again when it has the beauty's size: for frames
// made one after another, fresh memory's page faults and its release are what a frame's effects
// cost beside their work.
void ApplyEffects(const std::vector<Effect>& effects, const Image& beauty, const GBuffer& gbuffer,
                  Image* final, TaskQueue* helpers = nullptr);
