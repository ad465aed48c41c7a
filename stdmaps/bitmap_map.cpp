// Bitmap: a picture over the UV square.
//
// | name       | type   | default          | meaning                                          |
// |------------|--------|------------------|--------------------------------------------------|
// | filename   | string | ""               | the picture (PNG 8 or 16 bits, JPEG, OpenEXR); the host's scene loader resolves it |
// | tiling     | float  | 1.0 (0.01..1000) | copies along each of u and v; animatable         |
// | colorspace | choice | "auto"           | "auto", "sRGB" (decoded to linear) or "raw" (values as stored) |
// | channel    | choice | "luminance"      | the mono value: "luminance", "R", "G", "B" or "A" |
//
// The picture is read in Update when the file name or colour space differs from the ones read
// last (a picture the host holds in memory before a file of that name), and sampled
// bilinearly on linear values, repeating, with its top row at v = 1. Auto is
// sRGB for 8-bit RGB and RGBA pictures and raw for every other (texture_image.h). Where the file
// cannot be read, the map shades magenta (1, 0, 1), which nobody mistakes for a picture.
// EvalMono is the channel chosen, the luminance being 0.2126 r + 0.7152 g + 0.0722 b; EvalColor
// the colour for luminance and that channel as an opaque grey for the others; EvalNormalPerturb
// the mono value's slope. A Bitmap saved before colour spaces existed loads as raw, as it was
// read then.
#include <cmath>
#include <string>

#include "bitmap_manager.h"
#include "class_registry.h"
#include "texture_image.h"
#include "uv_map.h"

namespace {

enum { kFilename, kTiling, kColorSpace, kChannel };
enum Channel { kLuminance, kRed, kGreen, kBlue, kAlpha };

const char* const kColorSpaceWords[] = {"auto", "sRGB", "raw", nullptr};
const char* const kChannelWords[] = {"luminance", "R", "G", "B", "A", nullptr};

// Written by every save since colour spaces exist; a Bitmap loaded without it reads raw.
constexpr USHORT kColorSpacesChunk = 0x0100;

const AColor kMissing(1, 0, 1, 1);

extern StdClassDesc bitmapDesc;

class BitmapMap : public UvMap<BitmapMap> {
 public:
  BitmapMap() : UvMap(bitmapDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    if (loadedWithoutColorSpaces_) {
      // The change empties the interval that is being filled: fill it afresh.
      loadedWithoutColorSpaces_ = false;
      paramBlock->SetValue(kColorSpace, 0, static_cast<int>(TextureColorSpace::kRaw));
      valid.SetInfinite();
    }
    CStr filename;
    int space = 0;
    paramBlock->GetValue(kFilename, t, filename, valid);
    paramBlock->GetValue(kTiling, t, tiling_, valid);
    paramBlock->GetValue(kColorSpace, t, space, valid);
    paramBlock->GetValue(kChannel, t, channel_, valid);
    if (!read_ || filename != readName_.data() || space != readSpace_) Read(filename, space);
  }

  AColor ColorAt(float u, float v) const {
    AColor c = Sample(u, v);
    if (channel_ == kLuminance) return c;
    float m = Pick(c);
    return AColor(m, m, m, 1);
  }
  float MonoAt(float u, float v) const { return Pick(Sample(u, v)); }

  IOResult Save(ISave* isave) override {
    IOResult result = UvMap::Save(isave);
    if (result != IO_OK) return result;
    isave->BeginChunk(kColorSpacesChunk);
    isave->EndChunk();
    return IO_OK;
  }
  IOResult Load(ILoad* iload) override {
    loadedWithoutColorSpaces_ = true;
    return UvMap::Load(iload);
  }
  IOResult LoadChunk(ILoad* iload) {
    if (iload->CurChunkID() == kColorSpacesChunk) loadedWithoutColorSpaces_ = false;
    return IO_OK;
  }

 private:
  AColor Sample(float u, float v) const {
    int width = image_.Width(), height = image_.Height();
    if (width == 0) return kMissing;
    // Fractions of the repeat, through doubles so that far coordinates keep their place.
    double su = static_cast<double>(u) * tiling_, sv = static_cast<double>(v) * tiling_;
    su -= std::floor(su);
    sv -= std::floor(sv);
    double x = su * width - 0.5, y = (1.0 - sv) * height - 0.5;
    double fx = std::floor(x), fy = std::floor(y);
    float tx = static_cast<float>(x - fx), ty = static_cast<float>(y - fy);
    int x0 = Wrap(static_cast<int>(fx), width), y0 = Wrap(static_cast<int>(fy), height);
    int x1 = Wrap(x0 + 1, width), y1 = Wrap(y0 + 1, height);
    AColor top = Mix(image_.Texel(x0, y0), image_.Texel(x1, y0), tx);
    AColor bottom = Mix(image_.Texel(x0, y1), image_.Texel(x1, y1), tx);
    return Mix(top, bottom, ty);
  }

  float Pick(const AColor& c) const {
    switch (channel_) {
      case kRed: return c.r;
      case kGreen: return c.g;
      case kBlue: return c.b;
      case kAlpha: return c.a;
      default: return Luminance(c);
    }
  }

  // Replaces the cached picture by the file's, or by none when it cannot be read.
  void Read(const CStr& filename, int space) {
    read_ = true;
    readName_ = filename;
    readSpace_ = space;
    std::string error;
    // A picture the host holds in memory (one embedded in a model file) before a file.
    const void* held = nullptr;
    size_t heldSize = 0;
    bool inMemory =
        filename.Length() && TheManager->FindMemoryFile(filename.data(), &held, &heldSize);
    TextureColorSpace colorSpace = static_cast<TextureColorSpace>(space);
    bool read = inMemory ? image_.Read(filename.data(), held, heldSize, colorSpace, &error)
                         : filename.Length() && image_.Read(filename.data(), colorSpace, &error);
    if (!read) image_ = TextureImage();
  }

  static int Wrap(int i, int n) {
    i %= n;
    return i < 0 ? i + n : i;
  }

  float tiling_ = 1.0f;
  int channel_ = kLuminance;
  bool read_ = false;  // whether readName_ and readSpace_ say what image_ came from
  bool loadedWithoutColorSpaces_ = false;
  CStr readName_;
  int readSpace_ = 0;
  TextureImage image_;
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
    kColorSpace, "colorspace", TYPE_CHOICE, 0, IDS_COLORSPACE, p_choices, kColorSpaceWords,
        p_default, 0, end,
    kChannel, "channel", TYPE_CHOICE, 0, IDS_CHANNEL, p_choices, kChannelWords,
        p_default, 0, end,
    end);
// clang-format on

ClassRegistration registration(&bitmapDesc);

}  // namespace
