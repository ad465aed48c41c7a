// The bytes of a PNG file of 8-bit pixels, made as the host has always made them: each row with
// the filter whose bytes sum smallest as signed values (the first of a tie, in filter order),
// deflated with fixed Huffman codes over hash chains of three bytes, with lazy matching, by the
// rules of stb_image_write at its default level. Pictures written before and after are then the
// same files; the work is only done faster.
#pragma once

#include <vector>

// `pixels` holds `height` rows of width * channels bytes (channels 1 grey, 3 RGB, 4 RGBA).
// False only when memory ran out.
bool EncodePngBytes(const unsigned char* pixels, int width, int height, int channels,
                    std::vector<unsigned char>* png);
