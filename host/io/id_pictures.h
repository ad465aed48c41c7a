// The id channel as pictures: exact grey values for tools, distinct colours for people.
#pragma once

#include "gbuffer.h"
#include "png_file.h"

// One byte a pixel, its value the pixel's id (ids above 255 are written as 255).
Picture8 IdGrey(const GBuffer& gbuffer);

// Each id in a colour of its own; id 0 (nothing) is near black. A pixel mixes the colours of its
// ids by their coverage, as their mattes hold it, so that edges are soft.
Picture8 IdFalseColour(const GBuffer& gbuffer);

// The false colour of an id, 0 to 255: a palette in the manner of Glasbey's, in which any two
// ids differ by at least 6 in CIELAB (CIE76 delta E), ids one apart by at least 25, and every
// id by at least 25 from the near-black of id 0.
void IdColour(int id, unsigned char rgb[3]);
