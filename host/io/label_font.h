// A small bitmap font for labels on pictures such as the contact sheet: lower-case letters,
// digits, space and a few signs, 5 by 7 pixels a character, drawn at a whole-number scale.
// Characters it lacks are drawn as blanks.
#pragma once

#include <string>

#include "png_file.h"

// Draws text with its top-left corner at (x, y) in `colour` (RGB); pixels outside are skipped.
void DrawLabel(Picture8* picture, int x, int y, const std::string& text, int scale,
               const unsigned char colour[3]);

// The width in pixels that DrawLabel takes for text.
int LabelWidth(const std::string& text, int scale);

constexpr int kLabelHeight = 7;  // at scale 1
