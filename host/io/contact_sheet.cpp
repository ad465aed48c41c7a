/*
 * Shrinks frames' pictures to thumbnails and lays them out as one RGB sheet with titles and a
 * legend of ids. ContactSheet takes its cell size from the largest picture it is given and does no
 * scaling itself, so callers pass pictures through SheetThumbnails first to keep the sheet small.
 * The legend is measured and drawn by separate functions that must advance by the same widths.
 * ContactSheetBytes repeats the layout's arithmetic to estimate memory before anything is
 * rendered, and has to follow changes to it.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cstdint>

#include "id_pictures.h"
#include "label_font.h"

namespace {

constexpr int kGap = 6;
constexpr int kScale = 2;
constexpr int kTitleBand = kLabelHeight * kScale + 2 * kGap;  // a line of text and its gaps
const unsigned char kGround = 40;
const unsigned char kText[3] = {225, 225, 225};

// A grey picture's one value fills all three channels, and a fourth channel is dropped. Nothing is
// clipped here: the sheet must have room for the whole picture at x0, y0, which ContactSheet's
// cell size ensures.
void Blit(const Picture8& p, int x0, int y0, Picture8* sheet) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* from = &p.bytes[(size_t(y) * p.width + x) * p.channels];
      unsigned char* to = sheet->At(x0 + x, y0 + y);
      for (int k = 0; k < 3; ++k) to[k] = from[p.channels >= 3 ? k : 0];
    }
}

// Swatch, gap, number and two spaces. LegendIdsShown and DrawLegend both step by this, so the ids
// counted as fitting are the ones that fit when drawn.
int IdEntryWidth(int id) {
  return kLabelHeight * kScale + kScale * 3 + LabelWidth(std::to_string(id) + "  ", kScale);
}

std::string LeftOutText(size_t count) { return "and " + std::to_string(count) + " more"; }

// "ids:" then a swatch and the number of each id, on one line; the ids that do not fit are
// counted at its end.
void DrawLegend(const std::vector<int>& ids, int top, Picture8* sheet) {
  if (ids.empty()) return;
  int x = kGap;
  DrawLabel(sheet, x, top, "ids:", kScale, kText);
  x += LabelWidth("ids: ", kScale);
  size_t shown = LegendIdsShown(ids, sheet->width);
  int side = kLabelHeight * kScale;
  for (size_t i = 0; i < shown; ++i) {
    unsigned char colour[3];
    IdColour(ids[i], colour);
    for (int y = 0; y < side; ++y)
      for (int dx = 0; dx < side; ++dx) std::copy(colour, colour + 3, sheet->At(x + dx, top + y));
    DrawLabel(sheet, x + side + kScale * 3, top, std::to_string(ids[i]), kScale, kText);
    x += IdEntryWidth(ids[i]);
  }
  // After at least one id this text has its room: the last id shown was accepted only together
  // with the width of this same count.
  if (shown < ids.size()) DrawLabel(sheet, x, top, LeftOutText(ids.size() - shown), kScale, kText);
}

}  // namespace

size_t LegendIdsShown(const std::vector<int>& ids, int sheetWidth) {
  int x = kGap + LabelWidth("ids: ", kScale);
  for (size_t i = 0; i < ids.size(); ++i) {
    // Room for this id, and for the count of the rest unless this is the last.
    int rest = i + 1 < ids.size() ? LabelWidth(LeftOutText(ids.size() - i - 1), kScale) : 0;
    // Stops at the first id that does not fit, even if a narrower one follows, so the ids shown
    // are the front of the list.
    if (x + IdEntryWidth(ids[i]) + rest > sheetWidth - kGap) return i;
    x += IdEntryWidth(ids[i]);
  }
  return ids.size();
}

void ThumbnailSize(int width, int height, int* thumbWidth, int* thumbHeight) {
  // The 1.0 prevents enlarging. A frame of 1920 x 1080 has ratios 1/6 and 2/9; the smaller gives
  // 320 x 180. The floor of 1 below keeps a very thin picture, such as 10000 x 10, from losing its
  // height.
  double scale = std::min({1.0, double(kThumbnailWidth) / width, double(kThumbnailHeight) / height});
  *thumbWidth = std::max(1, static_cast<int>(width * scale + 0.5));
  *thumbHeight = std::max(1, static_cast<int>(height * scale + 0.5));
}

Picture8 Thumbnail(const Picture8& picture, bool exactColours) {
  int w = 0, h = 0;
  ThumbnailSize(picture.width, picture.height, &w, &h);
  if (w == picture.width && h == picture.height) return picture;
  Picture8 thumb(w, h, picture.channels);
  int c = picture.channels;
  for (int y = 0; y < h; ++y) {
    // Each box ends where the next begins, so every source pixel falls in exactly one: 5 rows into
    // 2 give rows 0-1 and 2-4. As the thumbnail is never larger than the picture, no box is empty.
    // The products are 64-bit so that they cannot overflow an int.
    int y0 = int(int64_t(y) * picture.height / h), y1 = int(int64_t(y + 1) * picture.height / h);
    for (int x = 0; x < w; ++x) {
      int x0 = int(int64_t(x) * picture.width / w), x1 = int(int64_t(x + 1) * picture.width / w);
      unsigned char* to = thumb.At(x, y);
      if (exactColours) {
        // The box's end is exclusive, so rows 2-4 have y0 = 2 and y1 = 5, and the centre is row 3.
        const unsigned char* from =
            &picture.bytes[(size_t((y0 + y1) / 2) * picture.width + (x0 + x1) / 2) * c];
        std::copy(from, from + c, to);
        continue;
      }
      for (int k = 0; k < c; ++k) {
        unsigned sum = 0;
        for (int sy = y0; sy < y1; ++sy)
          for (int sx = x0; sx < x1; ++sx) sum += picture.bytes[(size_t(sy) * picture.width + sx) * c + k];
        unsigned n = unsigned(y1 - y0) * unsigned(x1 - x0);
        // Adding n / 2 rounds to the nearest: a sum of 10 over 4 pixels gives 3, not 2.
        to[k] = static_cast<unsigned char>((sum + n / 2) / n);
      }
    }
  }
  return thumb;
}

std::vector<Picture8> SheetThumbnails(const std::vector<Picture8>& pictures) {
  std::vector<Picture8> thumbnails;
  // The picture at index 1 is taken to be the false-colour ids, so callers must keep the order of
  // FrameSheetColumns.
  for (size_t i = 0; i < pictures.size(); ++i) thumbnails.push_back(Thumbnail(pictures[i], i == 1));
  return thumbnails;
}

size_t ContactSheetBytes(int frames, int frameWidth, int frameHeight) {
  int w = 0, h = 0;
  ThumbnailSize(frameWidth, frameHeight, &w, &h);
  size_t thumbnails = size_t(frames) * 3 * size_t(w) * h * 3;
  // ContactSheet's width for three columns times its height, with one title band for the column
  // titles and one for the legend, which is counted even if the sheet has none.
  size_t sheet = size_t(kGap + 3 * (w + kGap)) * (kTitleBand * 2 + size_t(frames) * (kTitleBand + h)) * 3;
  return thumbnails + sheet * 4;  // the sheet, and about three times it while it is encoded
}

Picture8 ContactSheet(const std::vector<std::string>& columnTitles,
                      const std::vector<SheetRow>& rows, const std::vector<int>& legendIds) {
  int cellW = 0, cellH = 0, columns = static_cast<int>(columnTitles.size());
  for (const SheetRow& row : rows) {
    // A row with more pictures than there are titles widens the sheet, so its extra pictures still
    // have a column.
    columns = std::max(columns, static_cast<int>(row.pictures.size()));
    for (const Picture8& p : row.pictures)
      cellW = std::max(cellW, p.width), cellH = std::max(cellH, p.height);
  }
  int rowHeight = kTitleBand + cellH;
  int width = kGap + columns * (cellW + kGap);
  int legendTop = kTitleBand + static_cast<int>(rows.size()) * rowHeight;
  int height = legendTop + (legendIds.empty() ? kGap : kTitleBand);
  Picture8 sheet(width, height, 3);
  std::fill(sheet.bytes.begin(), sheet.bytes.end(), kGround);

  for (int c = 0; c < static_cast<int>(columnTitles.size()); ++c) {
    int left = kGap + c * (cellW + kGap);
    int textX = left + (cellW - LabelWidth(columnTitles[c], kScale)) / 2;
    DrawLabel(&sheet, textX, kGap, columnTitles[c], kScale, kText);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    // Every row has the same height, so one without pictures, such as a missing frame's, keeps its
    // title above an empty space.
    int top = kTitleBand + static_cast<int>(r) * rowHeight;
    DrawLabel(&sheet, kGap, top + kGap, rows[r].title, kScale, kText);
    // A picture smaller than the cell sits at its top left, with the ground showing beside and
    // below it.
    for (size_t c = 0; c < rows[r].pictures.size(); ++c)
      Blit(rows[r].pictures[c], kGap + static_cast<int>(c) * (cellW + kGap), top + kTitleBand,
           &sheet);
  }
  DrawLegend(legendIds, legendTop + kGap, &sheet);
  return sheet;
}

const std::vector<std::string>& FrameSheetColumns() {
  static const std::vector<std::string> columns = {"beauty", "id mattes",
                                                   "final (with effects)"};
  return columns;
}

std::string FrameRowTitle(int frame) { return "frame " + std::to_string(frame); }

std::string MissingFrameRowTitle(int frame) { return FrameRowTitle(frame) + ": missing"; }
