/*
 * Decides whether a picture can be used, and answers in text: an empty string means nothing to
 * report. A name is taken as a set of tiles, as a picture embedded in a model, or as a plain file,
 * whose first bytes then choose between the EXR reader and stb_image. Gaps among tiles are no
 * problem to the check and are worded separately as a warning.
 */
#include "image_file.h"

#include "exr_reader.h"
#include "file_system.h"
#include "stb_image.h"
#include "stored_paths.h"
#include "udim_tiles.h"
#include "windows_error.h"

namespace {

// The decoder fills a JPEG that stops short with grey rather than failing; its end marker,
// which entropy-coded data cannot hold, tells a whole file.
bool JpegEndsWhole(const std::string& bytes) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8)
    return true;  // not a JPEG
  // Searching the last 64 bytes allows for some bytes after the marker: in a file of 1000 bytes
  // the search starts at 936. A file of 64 bytes or fewer is searched from just past its two
  // opening bytes.
  size_t tail = bytes.size() > 64 ? bytes.size() - 64 : 2;
  return bytes.find("\xFF\xD9", tail) != std::string::npos;
}

}  // namespace

std::string ImageFileProblem(const std::string& path) {
  std::string named = "the image \"" + path + "\"";
  if (IsUdimName(path)) {
    std::vector<int> tiles;
    DWORD code = 0;
    if (!FindUdimTiles(path, &tiles, &code))
      return named + ": its folder cannot be searched for tiles: " + WindowsErrorText(code);
    if (tiles.empty()) {
      size_t folderEnd = path.find_last_of("\\/");
      // A last separator beyond the token means that the token is in a folder's name: in
      // "a<UDIM>\b.exr" the separator is at 7 and the token at 1.
      bool inFolder = folderEnd != std::string::npos && folderEnd > path.find("<UDIM>");
      return named + " has no tile: no file of its name with a tile number from " +
             std::to_string(kFirstUdimTile) + " in place of <UDIM> exists" +
             (inFolder ? " (the token belongs in the file's name, not in a folder's)" : "");
    }
    // Each tile goes through the whole check under its own name, and the first faulty one ends the
    // loop.
    for (int tile : tiles) {
      std::string problem = ImageFileProblem(UdimTileName(path, tile));
      if (!problem.empty()) return problem;
    }
    return std::string();
  }
  DWORD attributes = PathAttributes(path);
  std::string model, pointer;
  // Tried only when nothing exists under the full name, so an existing file wins over the embedded
  // reading.
  if (attributes == INVALID_FILE_ATTRIBUTES && SplitEmbeddedName(path, &model, &pointer)) {
    // A picture embedded in a model: its bytes are read with the model, which must be there.
    DWORD modelAttributes = PathAttributes(model);
    if (modelAttributes == INVALID_FILE_ATTRIBUTES)
      return named + " is embedded in the model \"" + model + "\", which does not exist";
    if (modelAttributes & FILE_ATTRIBUTE_DIRECTORY)
      return named + " is embedded in \"" + model + "\", which is a folder, not a model file";
    return std::string();
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return named + " does not exist";
  std::string bytes;
  DWORD code = 0;
  if (!ReadWholeFile(path, &bytes, &code)) return named + " cannot be read: " + WindowsErrorText(code);
  // None of these four bytes is zero, so the literal is compared at its full length; a shorter
  // file compares unequal.
  if (bytes.compare(0, 4, "\x76\x2f\x31\x01") == 0) {
    ExrReader exr;
    Failure failure;
    return exr.Open(path, &failure) && exr.CheckBlocks(&failure)
               ? std::string()
               : named + " cannot be read: " + failure.message;
  }
  int width = 0, height = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(data, size, &width, &height, &channels))
    return named + " cannot be read: " + stbi_failure_reason() + "; expected a PNG, JPEG or OpenEXR image";
  // Decoded whole once: a header that reads is no picture that does.
  stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 0);
  if (!pixels) return named + " does not decode: " + stbi_failure_reason();
  stbi_image_free(pixels);
  // Asked last, so that a failure the decoder does notice is told in its own words.
  if (!JpegEndsWhole(bytes)) return named + " does not decode: the JPEG data stops short of its end";
  return std::string();
}

std::string UdimTilesWarning(const std::string& path) {
  std::vector<int> tiles;
  DWORD code = 0;
  // A failed search gives no warning here, since ImageFileProblem reports it.
  if (!IsUdimName(path) || !FindUdimTiles(path, &tiles, &code)) return std::string();
  std::vector<int> missing = MissingUdimTiles(tiles);
  if (missing.empty()) return std::string();
  std::string list;
  // Missing tiles 1003, 1005 and 1008 are joined as "1003, 1005 and 1008".
  for (size_t i = 0; i < missing.size(); ++i)
    list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + std::to_string(missing[i]);
  return "the image \"" + path + "\" has no tile " + list + " among its tiles " +
         std::to_string(tiles.front()) + " to " + std::to_string(tiles.back()) +
         ": black with alpha 0 there";
}
