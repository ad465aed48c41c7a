// `host maketx IN OUT.exr`: a picture (PNG of 8 or 16 bits, JPEG, OpenEXR) made into the tiled,
// mip-mapped OpenEXR that the texture cache reads a tile at a time (docs/textures.md). The
// values are the ones the Bitmap reads from IN with colorspace "auto", linear, and each level
// is made from the one before by the Bitmap's own downsampling (mip_pyramid.h), so that the
// file renders as IN does. A picture of 8 bits a channel (or of half floats) is stored as half
// floats, any other as 32-bit floats. OUT is written whole or not at all.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunMaketx(const std::vector<std::string>& args, FILE* out, FILE* err);
