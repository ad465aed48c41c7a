// The check that a texture's picture file can be used, the same for either kind of scene file.
#pragma once

#include <string>

// Why the picture at `path` cannot be read as a PNG, JPEG or OpenEXR image, naming the path,
// e.g. `the image "C:\scenes\tex\label.png" does not exist`; empty when it can. A PNG or JPEG
// is decoded whole, so that a file cut short is refused when the scene loads (`... does not
// decode: ...`) rather than rendered as magenta; an EXR has its header and the place of every
// scanline block checked. A picture embedded in a model ("C:\scenes\robot.glb#/images/2",
// stored_paths.h) is read with the model: only the model's file is looked for.
// A name holding <UDIM> (udim_tiles.h) is a picture when one tile at least is there, and every
// tile there is a picture.
[[nodiscard]] std::string ImageFileProblem(const std::string& path);

// Of a name holding <UDIM>, the tiles missing within the span of those present, which read
// black with alpha 0: `the image "…\mask.<UDIM>.exr" has no tile 1012 among its tiles 1001 to
// 1011: ...`; empty when none is missing, and for any other name.
[[nodiscard]] std::string UdimTilesWarning(const std::string& path);
