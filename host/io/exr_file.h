// The frame as one multi-channel OpenEXR file for compositing: the beauty pass as the default
// layer (R, G, B, A), the final image with effects as the layer "final" (final.R, ...), and the
// id channel as "id", each pixel's G-buffer id as a float. Half floats for colours, full floats
// for ids (exact), ZIP compression; written whole or not at all.
#pragma once

#include <string>

#include "exit_code.h"
#include "gbuffer.h"
#include "image.h"

bool WriteExr(const std::string& path, const Image& beauty, const Image& final,
              const GBuffer& gbuffer, Failure* failure);
