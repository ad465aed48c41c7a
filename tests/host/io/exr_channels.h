// An EXR file's channels as another reader (tinyexr) sees them, so that tests of the host's own
// writer compare against values it did not decode itself.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tinyexr.h"

// Reads `path` as 32-bit floats; the channels by name, empty (and a test failure) when it cannot.
inline std::map<std::string, std::vector<float>> ReadExrChannels(const std::string& path) {
  std::map<std::string, std::vector<float>> channels;
  EXRVersion version;
  EXRHeader header;
  InitEXRHeader(&header);
  const char* err = nullptr;
  if (ParseEXRVersionFromFile(&version, path.c_str()) != TINYEXR_SUCCESS ||
      ParseEXRHeaderFromFile(&header, &version, path.c_str(), &err) != TINYEXR_SUCCESS) {
    ADD_FAILURE() << path << ": " << (err ? err : "not an EXR file");
    FreeEXRErrorMessage(err);
    return channels;
  }
  for (int i = 0; i < header.num_channels; ++i)
    header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
  EXRImage image;
  InitEXRImage(&image);
  if (LoadEXRImageFromFile(&image, &header, path.c_str(), &err) != TINYEXR_SUCCESS) {
    ADD_FAILURE() << path << ": " << (err ? err : "cannot read the pixels");
    FreeEXRErrorMessage(err);
  } else {
    for (int i = 0; i < header.num_channels; ++i) {
      const float* p = reinterpret_cast<const float*>(image.images[i]);
      channels[header.channels[i].name].assign(p, p + size_t(image.width) * image.height);
    }
    FreeEXRImage(&image);
  }
  FreeEXRHeader(&header);
  return channels;
}
