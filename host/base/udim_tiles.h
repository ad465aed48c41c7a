// UDIM tiles: a picture's file name holding the token <UDIM> (`mask.<UDIM>.exr`) stands for one
// file a unit square of UV, the token replaced by the square's tile number. Tile 1001 covers
// u 0..1, v 0..1, 1002 u 1..2, and so on by rows of ten: 1011 covers u 0..1, v 1..2. The token
// belongs in the file's own name, not in a folder's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr int kFirstUdimTile = 1001, kLastUdimTile = 9999;
constexpr int kUdimColumns = 10;

bool IsUdimName(const std::string& name);
// `name` with its token replaced by `tile`'s number.
std::string UdimTileName(const std::string& name, int tile);

// The tile that covers the unit square (column, row): u from column, v from row.
inline int UdimTile(int column, int row) { return kFirstUdimTile + column + kUdimColumns * row; }
inline int UdimColumn(int tile) { return (tile - kFirstUdimTile) % kUdimColumns; }
inline int UdimRow(int tile) { return (tile - kFirstUdimTile) / kUdimColumns; }

// The tiles whose files are there, in increasing order; false with *code the system's error
// when the folder cannot be searched. None is an empty list.
bool FindUdimTiles(const std::string& name, std::vector<int>* tiles, DWORD* code);

// The tiles that lie within the span of `present` (from its least column to its greatest, and
// from its least row to its greatest) but are not among them, in increasing order.
std::vector<int> MissingUdimTiles(const std::vector<int>& present);
