/*
 * Walks a text line by line, with no parsing of numbers, to count statements or to find the line
 * of one. The three public functions share ForEachLine, whose visitor returns false to stop. Which
 * statements count must agree with what tinyobjloader keeps, because ordinals taken from its
 * arrays are looked up here.
 */
#include "obj_statements.h"

#include <functional>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls `visit` with each line's number and its text after leading blanks, ending at the line's
// end or at a NUL, where tinyobjloader's C string ends. A line ends at "\n", "\r\n" or "\r".
void ForEachLine(const char* text, size_t length,
                 const std::function<bool(size_t, const char*, const char*)>& visit) {
  size_t line = 0, i = 0;
  while (i < length) {
    size_t start = i;
    while (i < length && text[i] != '\n' && text[i] != '\r') ++i;
    size_t end = i;
    // "\r\n" is stepped over as one end, so it adds one line and not two.
    if (i < length && text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
    ++i;
    ++line;
    while (start < end && IsBlank(text[start])) ++start;
    // Setting `end` also ends this loop, at the first NUL; the line itself is still counted.
    for (size_t k = start; k < end; ++k)
      if (text[k] == '\0') end = k;
    if (!visit(line, text + start, text + end)) return;
  }
}

// The keyword that starts the statement, e.g. "f" for "f 1 2 3".
bool Starts(const char* begin, const char* end, const std::string& keyword) {
  size_t n = keyword.size();
  // A blank must follow the keyword, so "vt 0 1" is not taken for a "v", and a bare "f" is no
  // statement.
  return size_t(end - begin) > n && keyword.compare(0, n, begin, n) == 0 && IsBlank(begin[n]);
}

// The words after the keyword, split at blanks and "\r" as tinyobjloader splits a face.
uint64_t Words(const char* begin, const char* end, size_t keyword, const std::string* wanted = nullptr,
               bool* found = nullptr) {
  uint64_t words = 0;
  const char* p = begin + keyword;
  while (p < end) {
    while (p < end && (IsBlank(*p) || *p == '\r')) ++p;
    if (p == end) break;
    const char* word = p;
    while (p < end && !IsBlank(*p) && *p != '\r') ++p;
    ++words;
    // The whole word must match: "a.mtl" is not found in "aa.mtl".
    if (wanted && wanted->compare(0, std::string::npos, word, size_t(p - word)) == 0) *found = true;
  }
  return words;
}

}  // namespace

ObjStatements CountObjStatements(const char* text, size_t length) {
  ObjStatements counts;
  ForEachLine(text, length, [&](size_t line, const char* begin, const char* end) {
    if (Starts(begin, end, "v")) {
      ++counts.positions;
    } else if (Starts(begin, end, "vt")) {
      ++counts.uvs;
    } else if (Starts(begin, end, "vn")) {
      ++counts.normals;
    } else if (Starts(begin, end, "f")) {
      uint64_t corners = Words(begin, end, 1);
      if (corners > 255 && counts.longFaceLine == 0) counts.longFaceLine = line;
      // Shorter faces add no corners either, which keeps corners - 2 * faces from going below
      // zero.
      if (corners >= 3) ++counts.faces, counts.corners += corners;
    } else if (Starts(begin, end, "l") || Starts(begin, end, "p")) {
      ++counts.linesAndPoints;
    }
    return true;
  });
  return counts;
}

size_t ObjStatementLine(const char* text, size_t length, const std::string& keyword,
                        uint64_t ordinal) {
  size_t found = 0;
  uint64_t seen = 0;
  ForEachLine(text, length, [&](size_t line, const char* begin, const char* end) {
    if (!Starts(begin, end, keyword)) return true;
    // Skipped without counting, or each later face would be reported at an earlier line.
    if (keyword == "f" && Words(begin, end, 1) < 3) return true;
    // For ordinal 2 this passes over the statements seen as 0 and 1 and stops at the third.
    if (seen++ < ordinal) return true;
    found = line;
    return false;
  });
  return found;
}

size_t ObjStatementLineNaming(const char* text, size_t length, const std::string& keyword,
                              const std::string& word) {
  size_t found = 0;
  ForEachLine(text, length, [&](size_t line, const char* begin, const char* end) {
    bool named = false;
    if (!Starts(begin, end, keyword)) return true;
    Words(begin, end, keyword.size(), &word, &named);
    if (!named) return true;
    found = line;
    return false;
  });
  return found;
}
