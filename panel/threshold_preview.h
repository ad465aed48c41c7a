// The threshold preview: the mask rendered into the texture's preview bitmap
// and reduced to black and white against the cached threshold, and its
// painting into the rollup's preview frame.
#pragma once

#include <windows.h>

#include "bitmap.h"
#include "interval.h"

class OrvantiTex;

// The threshold as a 16-bit level: threshold times 65535, formed in double
// precision and truncated (0.75 gives 49151). Values outside 0..1 are held to it.
WORD ThresholdLevel(float threshold);
// Makes each of the row's pixels white (r, g and b 65535) where its grey is above
// the level and black elsewhere, alpha kept. The grey is r + g + b times
// 0.33333334, truncated, which is the sum divided by 3, rounded down.
void ThresholdRow(BMM_Color_64* row, int width, WORD level);

// Renders the mask at time t into the preview bitmap, then makes each pixel
// white where its grey is above the level and black elsewhere, alpha kept.
// Nothing without a mask or a bitmap.
void BuildPreview(OrvantiTex& texture, TimeValue t);

// Paints the preview bitmap unscaled at the corner of the rollup's IDC_PREVIEW
// frame, then the frame's raised edge. Begins and ends the rollup's painting.
void PaintPreview(OrvantiTex& texture, HWND rollup);
