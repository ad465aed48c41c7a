/*
 * Makes one picture into a tiled, mip-mapped OpenEXR file. The arguments are checked before the
 * picture is read. The pixels then go from a TextureImage into a MipPyramid, which takes the image
 * over, and level by level into the TiledExrPicture that the writer stores. The picture's channel
 * count decides both the channel names and the order of the values, so ChannelNames and FillLevels
 * must change together. Mistakes on the command line print the usage; later failures go through
 * Report.
 */
#include "maketx_command.h"

#include <new>

#include "command_help.h"
#include "file_system.h"
#include "mip_pyramid.h"
#include "texture_image.h"
#include "tiled_exr_writer.h"

namespace {

ExitCode Wrong(FILE* err, const std::string& message) {
  std::fprintf(err, "host maketx: %s\n%s", message.c_str(), CommandUsage("maketx").c_str());
  return ExitCode::kCommandLineWrong;
}

// Compares the last four characters with ASCII letters lowered, so OUT.EXR passes too. The length
// test comes first because size() - 4 would wrap round on a shorter path.
bool EndsWithExr(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".exr";
}

// The file's channels for the picture's: grey as Y, as the Bitmap reads an EXR's grey.
std::vector<std::string> ChannelNames(int channels) {
  // The order here must be the order in which FillLevels pushes a texel's values.
  switch (channels) {
    case 1:
      return {"Y"};
    case 2:
      return {"Y", "A"};
    case 3:
      return {"R", "G", "B"};
    default:
      return {"R", "G", "B", "A"};
  }
}

// The levels' values, channel by channel as ChannelNames names them.
void FillLevels(const MipPyramid& pyramid, int channels, TiledExrPicture* picture) {
  for (int level = 0; level < pyramid.Levels(); ++level) {
    TiledExrLevel l;
    l.width = pyramid.Width(level);
    l.height = pyramid.Height(level);
    l.values.reserve(size_t(l.width) * l.height * channels);
    for (int y = 0; y < l.height; ++y)
      for (int x = 0; x < l.width; ++x) {
        // Values are interleaved by texel: two texels of a Y A picture give Y A Y A. For one or
        // two channels red alone stands for the grey, and alpha always comes last.
        AColor c = pyramid.Texel(level, x, y);
        if (channels <= 2) {
          l.values.push_back(c.r);
        } else {
          l.values.push_back(c.r);
          l.values.push_back(c.g);
          l.values.push_back(c.b);
        }
        if (channels == 2 || channels == 4) l.values.push_back(c.a);
      }
    picture->levels.push_back(std::move(l));
  }
}

}  // namespace

ExitCode RunMaketx(const std::vector<std::string>& args, FILE* out, FILE* err) {
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    if (a.size() > 1 && a[0] == '-' && a[1] == '-')
      return Wrong(err, "unknown option \"" + a + "\"");
    paths.push_back(a);
  }
  if (paths.size() != 2) return Wrong(err, "give the picture to read and the EXR file to write");
  const std::string& in = paths[0];
  const std::string& to = paths[1];
  if (!EndsWithExr(to)) return Wrong(err, to + ": the file written is an OpenEXR file, FILE.exr");
  // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so it is ruled out before that
  // bit is tested. A path that gives no attributes is accepted.
  DWORD attributes = PathAttributes(to);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Wrong(err, to + " is a folder: give the EXR file's name");

  Failure failure;
  TextureImage image;
  std::string error;
  if (!image.Read(in, TextureColorSpace::kAuto, &error))
    return Report(err, {ExitCode::kInputWrong, error}, "maketx");
  TiledExrPicture picture;
  // Read now, since the image is moved into the pyramid below and the messages still need these
  // figures.
  int width = image.Width(), height = image.Height(), channels = image.Channels();
  bool srgb = image.Srgb();
  picture.channels = ChannelNames(channels);
  // Integers of 8 bits and floats of 16 become half floats. Integers of 16 bits do not: a half
  // float has 11 significant bits and would merge neighbouring values.
  picture.half = image.BitsPerChannel() <= 16 && (image.IsFloat() || image.BitsPerChannel() == 8);
  // What the source's auto read it as: the values written are linear either way.
  picture.strings.push_back({"sourceColorSpace", srgb ? "sRGB" : "raw"});
  try {
    MipPyramid pyramid(std::move(image));
    FillLevels(pyramid, channels, &picture);
  } catch (const std::bad_alloc&) {
    return Report(err,
                  {ExitCode::kEnvironmentFailed, in + ": not enough memory for the levels of " +
                                                     std::to_string(width) + " x " +
                                                     std::to_string(height) + " texels"},
                  "maketx");
  }
  if (!WriteTiledExr(to, picture, &failure)) return Report(err, failure, "maketx");
  int tiles = 0;
  // Each side is rounded up to whole tiles: with tiles of 64, a level of 100 x 50 counts 2 x 1.
  for (const TiledExrLevel& l : picture.levels)
    tiles += ((l.width + picture.tileSize - 1) / picture.tileSize) *
             ((l.height + picture.tileSize - 1) / picture.tileSize);
  std::fprintf(
      out,
      "%s: %d x %d, %zu channels (%s) of %s, %zu levels, %d tiles of %d x %d, "
      "from %s read as %s\n",
      to.c_str(), width, height, picture.channels.size(),
      channels <= 2 ? (channels == 1 ? "Y" : "Y A") : (channels == 3 ? "R G B" : "R G B A"),
      picture.half ? "half floats" : "32-bit floats", picture.levels.size(), tiles,
      picture.tileSize, picture.tileSize, in.c_str(), srgb ? "sRGB" : "raw");
  return ExitCode::kDone;
}
