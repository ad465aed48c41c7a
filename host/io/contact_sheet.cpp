#include "contact_sheet.h"

#include <algorithm>

Picture8 ContactSheet(const std::vector<std::vector<Picture8>>& rows) {
  const int gap = 6;
  int cellW = 0, cellH = 0, columns = 0;
  for (const auto& row : rows) {
    columns = std::max(columns, static_cast<int>(row.size()));
    for (const Picture8& p : row)
      cellW = std::max(cellW, p.width), cellH = std::max(cellH, p.height);
  }
  int rowCount = static_cast<int>(rows.size());
  Picture8 sheet(gap + columns * (cellW + gap), gap + rowCount * (cellH + gap), 3);
  std::fill(sheet.bytes.begin(), sheet.bytes.end(), static_cast<unsigned char>(40));
  for (int r = 0; r < rowCount; ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const Picture8& p = rows[r][c];
      int x0 = gap + static_cast<int>(c) * (cellW + gap), y0 = gap + r * (cellH + gap);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const unsigned char* from = &p.bytes[(size_t(y) * p.width + x) * p.channels];
          unsigned char* to = sheet.At(x0 + x, y0 + y);
          for (int k = 0; k < 3; ++k) to[k] = from[p.channels >= 3 ? k : 0];
        }
    }
  }
  return sheet;
}
