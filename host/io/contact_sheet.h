// A contact sheet: one picture with a row for each frame, its pictures side by side, a title
// over each column and over each row.
#pragma once

#include <string>
#include <vector>

#include "png_file.h"

struct SheetRow {
  std::string title;               // e.g. "frame 2"
  std::vector<Picture8> pictures;  // RGB or grey, all of one size
};

// Rows laid out with small gaps on a dark ground; columnTitles name the pictures of a row.
// `legendIds`, when not empty, adds a line at the bottom with the false colour of each id.
Picture8 ContactSheet(const std::vector<std::string>& columnTitles,
                      const std::vector<SheetRow>& rows, const std::vector<int>& legendIds = {});

// A sheet of rendered frames, as `host render --contact-sheet` and `host contact-sheet` make it:
// these columns, a row titled FrameRowTitle(frame) for each frame, at most kFramesPerSheet rows
// (the sheet holds every frame's pictures in memory until the end).
const std::vector<std::string>& FrameSheetColumns();
std::string FrameRowTitle(int frame);
constexpr int kFramesPerSheet = 64;
