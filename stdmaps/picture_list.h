// What a Bitmap's file name stands for, in words: its picture, or each UDIM tile there
// (udim_tiles.h), with what it is (PictureFacts). For `host info` and the Bitmap's rollup.
#pragma once

#include <string>
#include <vector>

#include "texture_image.h"

// A line for each picture: "PATH: 2048 x 2048 OpenEXR, ..." or, of UDIM tiles, "tile 1001
// PATH: ..."; a picture that cannot be read says why instead; no tile there is one line too.
// With `fileNames`, each PATH is the file's name alone, without its folder.
std::vector<std::string> PictureLines(const std::string& name, TextureColorSpace space,
                                      bool fileNames = false);
