// A contact sheet: one picture with a row for each frame, its pictures side by side.
#pragma once

#include <vector>

#include "png_file.h"

// Rows of RGB pictures, all of one size, laid out with a small gap on a dark ground.
Picture8 ContactSheet(const std::vector<std::vector<Picture8>>& rows);
