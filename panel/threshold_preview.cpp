#include "threshold_preview.h"

#include <vfw.h>

#include <memory>
#include <new>

#include "custom_controls.h"
#include "resource.h"
#include "texture/orvanti_tex.h"

namespace {

// DrawDib's three calls, found when the preview is first painted: a module that imports the
// video library loads it into every process that loads the module, and Wine's copy can fault
// when such a process exits.
struct DrawDibCalls {
  decltype(&DrawDibOpen) open = nullptr;
  decltype(&DrawDibDraw) draw = nullptr;
  decltype(&DrawDibClose) close = nullptr;
};

const DrawDibCalls& DrawDib() {
  static DrawDibCalls calls = [] {
    DrawDibCalls c;
    HMODULE library = LoadLibraryA("msvfw32.dll");
    if (!library) return c;
    c.open = reinterpret_cast<decltype(&DrawDibOpen)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DrawDibOpen")));
    c.draw = reinterpret_cast<decltype(&DrawDibDraw)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DrawDibDraw")));
    c.close = reinterpret_cast<decltype(&DrawDibClose)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DrawDibClose")));
    if (!c.open || !c.draw || !c.close) c = DrawDibCalls{};
    return c;
  }();
  return calls;
}

constexpr float kPreviewScale3D = 80.0f;
constexpr WORD kWhite = 65535;

void Threshold(BMM_Color_64* row, int width, WORD level) {
  for (int x = 0; x < width; ++x) {
    WORD value = PreviewGrey(row[x]) > level ? kWhite : 0;
    row[x].r = row[x].g = row[x].b = value;
  }
}

}  // namespace

WORD ThresholdLevel(float threshold) {
  if (!(threshold > 0.0f)) return 0;
  if (threshold >= 1.0f) return kWhite;
  return static_cast<WORD>(static_cast<double>(threshold) * 65535.0);
}

// The sum times the single-precision 0.33333334, truncated, is the sum divided by 3 rounded
// down for every sum of three channels; the integer division says so without a conversion from
// floating point for each pixel, which the x87 unit makes costly.
WORD PreviewGrey(const BMM_Color_64& pixel) {
  unsigned sum = unsigned(pixel.r) + pixel.g + pixel.b;
  return static_cast<WORD>(sum / 3);
}

void BuildPreview(OrvantiTex& texture, TimeValue t) {
  Texmap* mask = texture.subMap[1];
  Bitmap* bitmap = texture.previewBitmap;
  if (!mask || !bitmap) return;
  WORD level = ThresholdLevel(texture.threshold);
  int width = bitmap->Width(), height = bitmap->Height();
  mask->RenderBitmap(t, bitmap, kPreviewScale3D, FALSE);
  for (int y = 0; y < height; ++y) {
    // One zero-filled buffer a row: a row that cannot be read is thresholded as zeros.
    std::unique_ptr<BMM_Color_64[]> row(new (std::nothrow) BMM_Color_64[width]());
    if (!row) return;  // no memory for a row: the rest keeps the rendered mask
    bitmap->GetPixels(0, y, width, row.get());
    Threshold(row.get(), width, level);
    bitmap->PutPixels(0, y, width, row.get());
  }
}

void PaintPreview(OrvantiTex& texture, HWND rollup) {
  PAINTSTRUCT ps;
  BeginPaint(rollup, &ps);
  HWND frame = GetDlgItem(rollup, IDC_PREVIEW);
  HDC dc = GetDC(frame);
  RECT rect = {0, 0, 0, 0};
  GetClientRect(frame, &rect);

  // Painting needs both the DrawDib context and the DIB; without either only the frame shows.
  const DrawDibCalls& calls = DrawDib();
  HDRAWDIB drawDib = calls.open ? calls.open() : nullptr;
  PBITMAPINFO dib = texture.previewBitmap->ToDib(24, nullptr, FALSE);
  if (drawDib && dib) {
    BYTE* bits = reinterpret_cast<BYTE*>(dib) + sizeof(BITMAPINFOHEADER);
    calls.draw(drawDib, dc, 0, 0, texture.previewWidth, texture.previewHeight, &dib->bmiHeader,
               bits, 0, 0, texture.previewWidth, texture.previewHeight, 0);
  }
  if (dib) LocalFree(dib);
  if (drawDib) calls.close(drawDib);

  Rect3D(dc, rect, FALSE);
  ReleaseDC(frame, dc);
  EndPaint(rollup, &ps);
}
