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

// Frames larger than this are scaled down to fit it, keeping their shape, so that a sheet of
// many large frames stays small.
constexpr int kThumbnailWidth = 320, kThumbnailHeight = 240;

// The size a frame of width x height takes on the sheet.
void ThumbnailSize(int width, int height, int* thumbWidth, int* thumbHeight);

// `picture` scaled down to its thumbnail size (never up): each pixel the mean of those it
// covers, or with exactColours (false-colour ids) the one at its centre, so that no id's colour
// is blended into another's.
Picture8 Thumbnail(const Picture8& picture, bool exactColours);

// A frame's beauty, false-colour ids and final pictures as their thumbnails.
std::vector<Picture8> SheetThumbnails(const std::vector<Picture8>& pictures);

// The bytes a sheet of `frames` rows of three thumbnails of such frames holds: the thumbnails,
// the sheet and its PNG encoding.
size_t ContactSheetBytes(int frames, int frameWidth, int frameHeight);

// How many of `ids` the legend of a sheet that wide shows; it says how many it left out.
size_t LegendIdsShown(const std::vector<int>& ids, int sheetWidth);

// Rows laid out with small gaps on a dark ground; columnTitles name the pictures of a row.
// `legendIds`, when not empty, adds a line at the bottom with the false colour of each id.
Picture8 ContactSheet(const std::vector<std::string>& columnTitles,
                      const std::vector<SheetRow>& rows, const std::vector<int>& legendIds = {});

// A sheet of rendered frames, as `host render --contact-sheet` and `host contact-sheet` make it:
// these columns, a row titled FrameRowTitle(frame) for each frame, at most kFramesPerSheet rows
// (the sheet holds every frame's pictures in memory until the end).
const std::vector<std::string>& FrameSheetColumns();
std::string FrameRowTitle(int frame);
// The title of a frame's row that has no pictures, the frame not being there.
std::string MissingFrameRowTitle(int frame);
constexpr int kFramesPerSheet = 64;
