/*
 * Turns a name holding the token into one tile's file name, lists the tiles found on disk and
 * works out the gaps between them. The search puts a wildcard where the token stood and then
 * filters the matches itself. It leaves its list sorted and without duplicates, the order that the
 * binary search in MissingUdimTiles depends on.
 */
#include "udim_tiles.h"

#include <algorithm>

#include "utf8.h"

namespace {

const char kToken[] = "<UDIM>";
constexpr size_t kTokenLength = sizeof kToken - 1;

}  // namespace

bool IsUdimName(const std::string& name) { return name.find(kToken) != std::string::npos; }

std::string UdimTileName(const std::string& name, int tile) {
  std::string tileName = name;
  size_t at = tileName.find(kToken);
  if (at != std::string::npos) tileName.replace(at, kTokenLength, std::to_string(tile));
  return tileName;
}

bool FindUdimTiles(const std::string& name, std::vector<int>* tiles, DWORD* code) {
  tiles->clear();
  size_t at = name.find(kToken);
  size_t folderEnd = name.find_last_of("\\/");
  // A token in a folder's part starts no search: the list stays empty and the result is true.
  if (at == std::string::npos || (folderEnd != std::string::npos && folderEnd > at)) return true;
  size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
  size_t prefix = at - nameStart, suffix = name.size() - at - kTokenLength;
  std::string pattern = name.substr(0, at) + "*" + name.substr(at + kTokenLength);
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Widen(pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_NO_MORE_FILES)
      return true;
    *code = error;
    return false;
  }
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string found = Narrow(entry.cFileName);
    // The wildcard matches any length, so the size must leave exactly four characters for the
    // token: 5 + 4 + 4 = 13 for mask.<UDIM>.exr.
    if (found.size() != prefix + 4 + suffix) continue;
    std::string digits = found.substr(prefix, 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int tile = std::stoi(digits);
    if (tile >= kFirstUdimTile && tile <= kLastUdimTile) tiles->push_back(tile);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(tiles->begin(), tiles->end());
  tiles->erase(std::unique(tiles->begin(), tiles->end()), tiles->end());
  return true;
}

std::vector<int> MissingUdimTiles(const std::vector<int>& present) {
  std::vector<int> missing;
  if (present.empty()) return missing;
  // Each least starts high and each greatest at -1, so the first tile sets them. Tiles 1001 and
  // 1012 span columns 0 to 1 and rows 0 to 1, leaving 1002 and 1011 missing.
  int firstColumn = kUdimColumns, lastColumn = -1, firstRow = UdimRow(kLastUdimTile), lastRow = -1;
  for (int tile : present) {
    firstColumn = std::min(firstColumn, UdimColumn(tile));
    lastColumn = std::max(lastColumn, UdimColumn(tile));
    firstRow = std::min(firstRow, UdimRow(tile));
    lastRow = std::max(lastRow, UdimRow(tile));
  }
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column) {
      int tile = UdimTile(column, row);
      // Row 899 ends with 9999 in column 8; its column 9 would give 10000.
      if (tile <= kLastUdimTile && !std::binary_search(present.begin(), present.end(), tile))
        missing.push_back(tile);
    }
  return missing;
}
