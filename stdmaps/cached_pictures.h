// The Bitmap's pictures through the module's texture cache (tile_cache.h).
//
// A tiled OpenEXR whose levels are a whole mip-map (host maketx's, or another tool's with its
// level sizes rounded down and square tiles) is read from the file a tile at a time as its tiles
// are used, and never decoded whole. Any other picture (PNG, JPEG, a scanline EXR, a tiled one
// of one level) is decoded whole when it opens, its mip levels made (mip_pyramid.h) and every
// tile put in the cache, and the whole picture then let go; a tile dropped since is made again
// by decoding the picture again, which is slow for a picture larger than its share of the
// budget: make it a tiled file with `host maketx`.
//
// Tiles hold what the picture held, so that they take no more memory than it: a picture decoded
// whole keeps its values as MipPyramid holds them (level 0 as read, sRGB decoded as it is read,
// the others 16-bit words or floats), a tiled file its halves when its channels are halves read
// as linear, or else floats. A picture read so gives the texels that MipPyramid gives.
#pragma once

#include <memory>
#include <string>

#include "texel_source.h"
#include "texture_image.h"

// The picture `name` (one the host holds in memory by that name before a file), read as
// `space`; null when it cannot be read or held. *facts, when given, says what it is.
std::unique_ptr<const TexelSource> OpenCachedPicture(const std::string& name,
                                                     TextureColorSpace space,
                                                     PictureFacts* facts = nullptr);
