#include "threshold_preview.h"

#include <emmintrin.h>
#include <vfw.h>

#include <cstdint>
#include <cstring>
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

// A zero-filled row of pixels, made for one row and released at its end. A preview row fits in
// the object itself: Wine's heap costs about as much a row as thresholding the row does, so
// only a wider bitmap takes its row from the heap. Null when that allocation fails.
class RowBuffer {
 public:
  explicit RowBuffer(int width)
      : pixels_(width <= kInlineWidth ? inline_ : new (std::nothrow) BMM_Color_64[width]()) {
    if (pixels_ == inline_ && width > 0) std::memset(inline_, 0, sizeof(BMM_Color_64) * width);
  }
  ~RowBuffer() {
    if (pixels_ != inline_) delete[] pixels_;
  }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  BMM_Color_64* get() const { return pixels_; }

 private:
  static constexpr int kInlineWidth = 256;
  BMM_Color_64 inline_[kInlineWidth];
  BMM_Color_64* pixels_;
};

}  // namespace

WORD ThresholdLevel(float threshold) {
  if (!(threshold > 0.0f)) return 0;
  if (threshold >= 1.0f) return kWhite;
  return static_cast<WORD>(static_cast<double>(threshold) * 65535.0);
}

// The grey is the sum divided by 3 rounded down, so it is above the level exactly when the sum
// is above 3 * level + 2: one comparison a pixel, without the division. Two pixels at a time in
// SSE2 registers, each channel biased by -32768 so that the signed multiply-add sums r + g and
// b; an odd last pixel alone, as two 32-bit words.
void ThresholdRow(BMM_Color_64* row, int width, WORD level) {
  static_assert(sizeof(BMM_Color_64) == 8, "a pixel is four 16-bit words, r g b a");
  const int limit = 3 * int(level) + 2;
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i rgbWeights = _mm_setr_epi16(1, 1, 1, 0, 1, 1, 1, 0);
  const __m128i biasedLimit = _mm_set1_epi32(limit - 3 * 32768);
  const __m128i alphaWords = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    __m128i* pair = reinterpret_cast<__m128i*>(row + x);
    const __m128i pixels = _mm_loadu_si128(pair);
    // Per pixel, dwords (r + g, b), then both dwords hold r + g + b, all biased.
    __m128i sums = _mm_madd_epi16(_mm_xor_si128(pixels, bias), rgbWeights);
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i white = _mm_cmpgt_epi32(sums, biasedLimit);
    _mm_storeu_si128(
        pair, _mm_or_si128(_mm_andnot_si128(alphaWords, white), _mm_and_si128(alphaWords, pixels)));
  }
  if (x < width) {
    uint32_t words[2];
    std::memcpy(words, &row[x], sizeof words);
    int sum = int(words[0] & 0xFFFF) + int(words[0] >> 16) + int(words[1] & 0xFFFF);
    uint32_t white = sum > limit ? 0xFFFFFFFFu : 0u;
    words[0] = white;
    words[1] = (words[1] & 0xFFFF0000u) | (white & 0xFFFFu);
    std::memcpy(&row[x], words, sizeof words);
  }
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
    RowBuffer row(width);
    if (!row.get()) return;  // no memory for a row: the rest keeps the rendered mask
    bitmap->GetPixels(0, y, width, row.get());
    ThresholdRow(row.get(), width, level);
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
