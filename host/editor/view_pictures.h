// What the render view shows of a pass, as sRGB bytes at the pass's size: its beauty, its
// final image (the effects applied), its G-buffer ids in false colour, the mattes of one type
// (each name in a colour of its own, mixed by coverage), or the final image with the mattes of
// picked names laid over it.
#pragma once

#include <string>
#include <vector>

#include "matte_rank.h"
#include "png_file.h"
#include "progressive_render.h"

enum class ViewShows { kBeauty, kFinal, kIds, kMattes, kPicked };

// The colour of the overlay, and how much of it a pixel covered wholly by picked names takes.
constexpr unsigned char kPickedColour[3] = {40, 255, 120};
constexpr float kPickedOpacity = 0.6f;

// `picked` holds the keys of `type` (matte_names.h) whose mattes the overlay shows.
Picture8 ViewPicture(const ViewPass& pass, ViewShows shows, MatteType type,
                     const std::vector<int>& picked);

// The key of `name` among the mattes of `type` in this pass, or -1: ids by their names
// (IdMatteName), shapes and materials by the pass's keys.
int MatteKeyOf(const Scene& scene, const ViewPass& pass, MatteType type, const std::string& name);
// The name of `key` among the mattes of `type`.
std::string MatteNameOf(const Scene& scene, const ViewPass& pass, MatteType type, int key);
