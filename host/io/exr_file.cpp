#include "exr_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output_file.h"

#define TINYEXR_IMPLEMENTATION
#define TINYEXR_USE_MINIZ 0
#define TINYEXR_USE_THREAD 0
#include <zlib.h>

#include "tinyexr.h"

namespace {

struct Channel {
  std::string name;
  std::vector<float> values;
  bool half;
};

void AddLayer(std::vector<Channel>* channels, const std::string& prefix, const Image& image) {
  const char* names[] = {"R", "G", "B", "A"};
  for (int c = 0; c < 4; ++c) {
    Channel channel{prefix + names[c], std::vector<float>(image.pixels.size()), true};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const AColor& p = image.pixels[i];
      channel.values[i] = c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
    }
    channels->push_back(std::move(channel));
  }
}

}  // namespace

bool WriteExr(const std::string& path, const Image& beauty, const Image& final,
              const GBuffer& gbuffer, std::string* error) {
  std::vector<Channel> channels;
  AddLayer(&channels, "", beauty);
  AddLayer(&channels, "final.", final);
  Channel id{"id", std::vector<float>(beauty.pixels.size()), false};
  for (int y = 0; y < gbuffer.Height(); ++y)
    for (int x = 0; x < gbuffer.Width(); ++x)
      id.values[size_t(y) * gbuffer.Width() + x] = static_cast<float>(gbuffer.Id(x, y));
  channels.push_back(std::move(id));
  // Readers expect the channels in order of name.
  std::sort(channels.begin(), channels.end(),
            [](const Channel& a, const Channel& b) { return a.name < b.name; });

  std::vector<EXRChannelInfo> infos(channels.size());
  std::vector<int> pixelTypes(channels.size()), requestedTypes(channels.size());
  std::vector<unsigned char*> planes(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    std::memset(&infos[i], 0, sizeof infos[i]);
    std::strncpy(infos[i].name, channels[i].name.c_str(), sizeof infos[i].name - 1);
    pixelTypes[i] = TINYEXR_PIXELTYPE_FLOAT;
    requestedTypes[i] = channels[i].half ? TINYEXR_PIXELTYPE_HALF : TINYEXR_PIXELTYPE_FLOAT;
    planes[i] = reinterpret_cast<unsigned char*>(channels[i].values.data());
  }

  EXRHeader header;
  InitEXRHeader(&header);
  header.num_channels = static_cast<int>(channels.size());
  header.channels = infos.data();
  header.pixel_types = pixelTypes.data();
  header.requested_pixel_types = requestedTypes.data();
  header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;

  EXRImage image;
  InitEXRImage(&image);
  image.num_channels = header.num_channels;
  image.images = planes.data();
  image.width = beauty.width;
  image.height = beauty.height;

  unsigned char* bytes = nullptr;
  const char* err = nullptr;
  size_t size = SaveEXRImageToMemory(&image, &header, &bytes, &err);
  if (size == 0) {
    *error = path + ": cannot encode the OpenEXR picture: " + (err ? err : "no reason given");
    FreeEXRErrorMessage(err);
    return false;
  }
  bool written = WriteWholeFile(path, bytes, size, error);
  std::free(bytes);
  return written;
}
