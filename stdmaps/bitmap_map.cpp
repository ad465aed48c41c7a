// Bitmap: a PNG or JPEG picture over the UV square.
//
// | name     | type   | default          | meaning                                          |
// |----------|--------|------------------|--------------------------------------------------|
// | filename | string | ""               | the picture; the host's scene loader resolves it |
// | tiling   | float  | 1.0 (0.01..1000) | copies along each of u and v; animatable         |
//
// The picture is read in Update when the file name differs from the one read last, and
// sampled bilinearly, repeating, with its top row at v = 1. Where the file cannot be read, the
// map shades magenta (1, 0, 1), which nobody mistakes for a picture. EvalMono is the luminance
// 0.2126 r + 0.7152 g + 0.0722 b; EvalNormalPerturb its slope.
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "bitmap_manager.h"
#include "class_registry.h"
#include "uv_map.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_FAILURE_STRINGS
#include "stb_image.h"

namespace {

enum { kFilename, kTiling };

const AColor kMissing(1, 0, 1, 1);

// The file's bytes, by its UTF-8 name through the wide calls: the image library's own fopen
// would take the name in the ANSI code page and miss files named in other scripts.
bool ReadFileBytes(const char* utf8Name, std::string* bytes) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8Name, -1, nullptr, 0);
  if (length <= 0) return false;
  std::wstring name(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8Name, -1, &name[0], length);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000;
  DWORD got = 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    ok = bytes->empty() ||
         (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
          got == bytes->size());
  }
  CloseHandle(file);
  return ok;
}

extern StdClassDesc bitmapDesc;

class BitmapMap : public UvMap<BitmapMap> {
 public:
  BitmapMap() : UvMap(bitmapDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    CStr filename;
    paramBlock->GetValue(kFilename, t, filename, valid);
    paramBlock->GetValue(kTiling, t, tiling_, valid);
    if (!read_ || filename != readName_.data()) Read(filename);
  }

  AColor ColorAt(float u, float v) const {
    if (width_ == 0) return kMissing;
    // Fractions of the repeat, through doubles so that far coordinates keep their place.
    double su = static_cast<double>(u) * tiling_, sv = static_cast<double>(v) * tiling_;
    su -= std::floor(su);
    sv -= std::floor(sv);
    double x = su * width_ - 0.5, y = (1.0 - sv) * height_ - 0.5;
    double fx = std::floor(x), fy = std::floor(y);
    float tx = static_cast<float>(x - fx), ty = static_cast<float>(y - fy);
    int x0 = Wrap(static_cast<int>(fx), width_), y0 = Wrap(static_cast<int>(fy), height_);
    int x1 = Wrap(x0 + 1, width_), y1 = Wrap(y0 + 1, height_);
    AColor top = Mix(Pixel(x0, y0), Pixel(x1, y0), tx);
    AColor bottom = Mix(Pixel(x0, y1), Pixel(x1, y1), tx);
    return Mix(top, bottom, ty);
  }
  float MonoAt(float u, float v) const { return Luminance(ColorAt(u, v)); }

 private:
  // Replaces the cached picture by the file's, or by none when it cannot be read.
  void Read(const CStr& filename) {
    read_ = true;
    readName_ = filename;
    pixels_.clear();
    width_ = height_ = 0;
    int w = 0, h = 0, channels = 0;
    std::string bytes;
    stbi_uc* data = nullptr;
    try {
      // A picture the host holds in memory (one embedded in a model file) before a file.
      const void* held = nullptr;
      size_t heldSize = 0;
      if (filename.Length() && TheManager->FindMemoryFile(filename.data(), &held, &heldSize))
        bytes.assign(static_cast<const char*>(held), heldSize);
      if (!bytes.empty() || (filename.Length() && ReadFileBytes(filename.data(), &bytes)))
        data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                     static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    } catch (...) {
      return;  // out of memory: shaded as a file that cannot be read
    }
    if (!data) return;
    try {
      pixels_.assign(data, data + static_cast<size_t>(w) * h * 4);
      width_ = w;
      height_ = h;
    } catch (...) {
      pixels_.clear();  // out of memory: shaded as a file that cannot be read
    }
    stbi_image_free(data);
  }

  AColor Pixel(int x, int y) const {
    const unsigned char* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    constexpr float kScale = 1.0f / 255.0f;
    return AColor(p[0] * kScale, p[1] * kScale, p[2] * kScale, p[3] * kScale);
  }

  static int Wrap(int i, int n) {
    i %= n;
    return i < 0 ? i + n : i;
  }

  float tiling_ = 1.0f;
  bool read_ = false;  // whether readName_ says which file pixels_ came from
  CStr readName_;
  std::vector<unsigned char> pixels_;  // r, g, b, a a pixel as the file has them; row 0 at the top
  int width_ = 0, height_ = 0;
};

StdClassDesc bitmapDesc(IDS_BITMAP, "bitmap", Class_ID(0x4f1c0a04, 0x2e3b5d04), TEXMAP_CLASS_ID,
                        TEXMAP_CAT_2D, []() -> void* { return new (std::nothrow) BitmapMap(); });

// clang-format off
ParamBlockDesc2 bitmapBlock(
    0, "bitmapParameters", IDS_PARAMETERS, &bitmapDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    IDD_BITMAP, IDS_PARAMETERS, 0, 0, nullptr,
    kFilename, "filename", TYPE_STRING, P_FILENAME, IDS_FILENAME, p_default, "", end,
    kTiling, "tiling", TYPE_FLOAT, P_ANIMATABLE, IDS_TILING, p_default, 1.0,
        p_range, 0.01, 1000.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILING_EDIT, IDC_TILING_SPIN, 0.1, end,
    end);
// clang-format on

ClassRegistration registration(&bitmapDesc);

}  // namespace
