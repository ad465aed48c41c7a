/*
 * Turns a name into display lines: one for a plain picture, one per tile found for a UDIM name.
 * Failures come back as text too, so the list always has a line.
 */
#include "picture_list.h"

#include "udim_tiles.h"

namespace {

std::string Line(const std::string& path, TextureColorSpace space, bool fileName) {
  PictureFacts facts;
  std::string error;
  // Without a separator, find_last_of gives npos, and npos + 1 wraps to 0: the whole path stays.
  std::string shown = fileName ? path.substr(path.find_last_of("\\/") + 1) : path;
  // An error that starts with the path has it shortened likewise; others pass unchanged.
  if (!DescribePicture(path, space, &facts, &error))
    return fileName && error.compare(0, path.size(), path) == 0 ? shown + error.substr(path.size())
                                                                : error;
  return shown + ": " + PictureFactsText(facts);
}

}  // namespace

std::vector<std::string> PictureLines(const std::string& name, TextureColorSpace space,
                                      bool fileNames) {
  if (name.empty()) return {"no picture"};
  if (!IsUdimName(name)) return {Line(name, space, fileNames)};
  std::vector<int> tiles;
  DWORD code = 0;
  if (!FindUdimTiles(name, &tiles, &code)) return {name + ": its folder cannot be searched"};
  if (tiles.empty()) return {name + ": no UDIM tile is there"};
  std::vector<std::string> lines;
  for (int tile : tiles)
    lines.push_back("tile " + std::to_string(tile) + " " +
                    Line(UdimTileName(name, tile), space, fileNames));
  return lines;
}
