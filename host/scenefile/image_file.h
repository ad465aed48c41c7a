// The check that a texture's picture file can be used, the same for either kind of scene file.
#pragma once

#include <string>

// Why the picture at `path` cannot be read as a PNG, JPEG or OpenEXR image, naming the path,
// e.g. `the image "C:\scenes\tex\label.png" does not exist`; empty when it can. A PNG or JPEG
// is decoded whole, so that a file cut short is refused when the scene loads (`... does not
// decode: ...`) rather than rendered as magenta; an EXR has its header and the place of every
// scanline block checked. A picture embedded in a model ("C:\scenes\robot.glb#/images/2",
// stored_paths.h) is read with the model: only the model's file is looked for.
[[nodiscard]] std::string ImageFileProblem(const std::string& path);
