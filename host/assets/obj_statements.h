// A light pass over an OBJ or MTL text that counts its statements and finds their lines, split
// into lines as tinyobjloader splits them: the memory a read takes is worked out from the counts
// before tinyobjloader allocates anything, and an error found in its results names the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ObjStatements {
  uint64_t positions = 0, uvs = 0, normals = 0;  // v, vt, vn
  uint64_t faces = 0, corners = 0;               // f statements of 3 corners or more
  uint64_t linesAndPoints = 0;                   // l, p
  size_t longFaceLine = 0;  // the first face of more than 255 corners, 0 for none
};

ObjStatements CountObjStatements(const char* text, size_t length);

// The line (from 1) of the `ordinal`-th statement (from 0) of `keyword` ("v", "vt", "vn", or "f",
// of which only faces of 3 corners or more count, as tinyobjloader keeps only those); 0 when
// there are fewer.
size_t ObjStatementLine(const char* text, size_t length, const std::string& keyword,
                        uint64_t ordinal);

// The line of the first statement of `keyword` ("mtllib", "map_Kd") with `word` among its words.
size_t ObjStatementLineNaming(const char* text, size_t length, const std::string& keyword,
                              const std::string& word);
