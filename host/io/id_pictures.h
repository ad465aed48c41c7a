// The id channel as pictures: exact grey values for tools, distinct colours for people.
#pragma once

#include "gbuffer.h"
#include "png_file.h"

// One byte a pixel, its value the pixel's id (ids above 255 are written as 255).
Picture8 IdGrey(const GBuffer& gbuffer);

// Each id in a colour of its own (ids 1 to 12 in twelve distinct hues, later ones darker); id 0
// (nothing) is near black. A pixel mixes the colours of its ids by their coverage, as their
// mattes hold it, so that edges are soft.
Picture8 IdFalseColour(const GBuffer& gbuffer);
void IdColour(int id, unsigned char rgb[3]);
