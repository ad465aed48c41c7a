// Bitmap: a picture over the UV square.
//
// | name       | type   | default          | meaning                                          |
// |------------|--------|------------------|--------------------------------------------------|
// | filename   | string | ""               | the picture (PNG 8 or 16 bits, JPEG, OpenEXR), or its UDIM tiles (`mask.<UDIM>.exr`); the host's scene loader resolves it |
// | tiling     | float  | 1.0 (0.01..1000) | copies along each of u and v; animatable         |
// | colorspace | choice | "auto"           | "auto", "sRGB" (decoded to linear) or "raw" (values as stored) |
// | channel    | choice | "luminance"      | the mono value: "luminance", "R", "G", "B" or "A" |
// | filter     | choice | "trilinear"      | "trilinear", "anisotropic", "nearest" or "bilinear" (texture_filter.h) |
// | wrap       | choice | "repeat"         | beyond the picture's edges: "repeat", "clamp" or "mirror" |
//
// The picture is read in Update when the file name or colour space differs from the ones read
// last (a picture the host holds in memory before a file of that name), and its mip levels
// built then (mip_pyramid.h) or read from a tiled file as they are used, through the module's
// texture cache (cached_pictures.h). It is looked up on linear values over the sample's footprint
// (ShadeContext::DUVWdx and DUVWdy, scaled by the tiling) with its top row at v = 1. Auto is
// sRGB for 8-bit RGB and RGBA pictures and raw for every other (texture_image.h). Where the file
// cannot be read, the map shades magenta (1, 0, 1), which nobody mistakes for a picture; UV
// outside every UDIM tile there is reads black with alpha 0 (bitmap_pictures.h).
// EvalMono is the channel chosen, the luminance being 0.2126 r + 0.7152 g + 0.0722 b; EvalColor
// the colour for luminance and that channel as an opaque grey for the others; EvalNormalPerturb
// the slope of the mono value read at points. A Bitmap saved before colour spaces existed loads
// as raw, and one saved before filters existed as bilinear, as they were read then: its block
// holds those values as soon as the load is done, so that a scene converted before any render
// keeps them.
#include <new>
#include <string>

#include "bitmap_pictures.h"
#include "class_registry.h"
#include "param_map.h"
#include "picture_list.h"
#include "texture_filter.h"
#include "texture_image.h"
#include "uv_map.h"

namespace {

enum { kFilename, kTiling, kColorSpace, kChannel, kFilter, kWrap };
enum Channel { kLuminance, kRed, kGreen, kBlue, kAlpha };

const char* const kColorSpaceWords[] = {"auto", "sRGB", "raw", nullptr};
const char* const kChannelWords[] = {"luminance", "R", "G", "B", "A", nullptr};
const char* const kFilterWords[] = {"trilinear", "anisotropic", "nearest", "bilinear", nullptr};
const char* const kWrapWords[] = {"repeat", "clamp", "mirror", nullptr};

// Written by every save since colour spaces exist; a Bitmap loaded without it reads raw.
constexpr USHORT kColorSpacesChunk = 0x0100;
// Written by every save since filters exist; a Bitmap loaded without it is bilinear.
constexpr USHORT kFiltersChunk = 0x0101;

const AColor kMissing(1, 0, 1, 1);

extern StdClassDesc bitmapDesc;
extern ParamBlockDesc2 bitmapBlock;

class BitmapMap : public UvMap<BitmapMap> {
 public:
  BitmapMap() : UvMap(bitmapDesc) { Reset(); }

  void ReadBlock(TimeValue t, Interval& valid) {
    CStr filename;
    int space = 0, filter = 0, wrap = 0;
    paramBlock->GetValue(kFilename, t, filename, valid);
    paramBlock->GetValue(kTiling, t, tiling_, valid);
    paramBlock->GetValue(kColorSpace, t, space, valid);
    paramBlock->GetValue(kChannel, t, channel_, valid);
    paramBlock->GetValue(kFilter, t, filter, valid);
    paramBlock->GetValue(kWrap, t, wrap, valid);
    lookup_.filter = static_cast<TextureFilter>(filter);
    lookup_.wrap = static_cast<TextureWrap>(wrap);
    if (!read_ || filename != readName_.data() || space != readSpace_) Read(filename, space);
  }

  AColor ColorFor(ShadeContext& sc) const { return Colour(Sample(Footprint(sc))); }
  float MonoFor(ShadeContext& sc) const { return Pick(Sample(Footprint(sc))); }
  // At a point, for the bump's slope.
  float MonoAt(float u, float v) const { return Pick(Sample(PointAt(u, v))); }

  // The rollup, with a line that says what the picture is (PictureLineProc).
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

  // What the picture read is, a line a picture (picture_list.h), made when first asked for.
  const std::string& PictureText() const {
    if (!pictureTextFor_.empty() && pictureTextFor_ == std::string(readName_.data()) + '\n' +
                                                           std::to_string(readSpace_))
      return pictureText_;
    pictureTextFor_ = std::string(readName_.data()) + '\n' + std::to_string(readSpace_);
    pictureText_.clear();
    for (const std::string& line :
         PictureLines(readName_.data(), static_cast<TextureColorSpace>(readSpace_), true))
      pictureText_ += (pictureText_.empty() ? "" : "\n") + line;
    return pictureText_;
  }

  IOResult Save(ISave* isave) override {
    IOResult result = UvMap::Save(isave);
    if (result != IO_OK) return result;
    for (USHORT mark : {kColorSpacesChunk, kFiltersChunk}) {
      isave->BeginChunk(mark);
      isave->EndChunk();
    }
    return IO_OK;
  }
  // The block that the file holds is this map's only once the load has made its references:
  // the choices that a file older than them lacks are set then, before anything reads or saves
  // them, so that the scene is as it was however it is used next.
  IOResult Load(ILoad* iload) override {
    loadedWithoutColorSpaces_ = loadedWithoutFilters_ = true;
    IOResult result = UvMap::Load(iload);
    if (result == IO_OK && (loadedWithoutColorSpaces_ || loadedWithoutFilters_))
      iload->RegisterPostLoadCallback(&oldFileChoices_);
    return result;
  }
  IOResult LoadChunk(ILoad* iload) {
    if (iload->CurChunkID() == kColorSpacesChunk) loadedWithoutColorSpaces_ = false;
    if (iload->CurChunkID() == kFiltersChunk) loadedWithoutFilters_ = false;
    return IO_OK;
  }

 private:
  // The sample in picture units (texture_filter.h): v runs up, the picture's rows down. The
  // derivatives are asked for only by the filters that use them.
  TextureFootprint Footprint(ShadeContext& sc) const {
    Point3 uvw = sc.UVW();
    TextureFootprint at = PointAt(uvw.x, uvw.y);
    if (lookup_.filter == TextureFilter::kTrilinear ||
        lookup_.filter == TextureFilter::kAnisotropic) {
      Point3 dx = sc.DUVWdx(1), dy = sc.DUVWdy(1);
      at.dxdx = dx.x * tiling_;
      at.dydx = -dx.y * tiling_;
      at.dxdy = dy.x * tiling_;
      at.dydy = -dy.y * tiling_;
    }
    return at;
  }
  TextureFootprint PointAt(float u, float v) const {
    TextureFootprint at;
    // Through doubles, so that far coordinates keep their place within the texel.
    at.x = static_cast<double>(u) * tiling_;
    at.y = 1.0 - static_cast<double>(v) * tiling_;
    return at;
  }

  AColor Sample(const TextureFootprint& at) const {
    if (pictures_.Empty()) return kMissing;
    return pictures_.Lookup(lookup_, at);
  }

  AColor Colour(const AColor& c) const {
    if (channel_ == kLuminance) return c;
    float m = Pick(c);
    return AColor(m, m, m, 1);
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

  // Sets the choices that the file loaded lacked to the ways it was read when it was saved.
  struct OldFileChoices : PostLoadCallback {
    explicit OldFileChoices(BitmapMap& map) : map(map) {}
    void AfterLoad() override { map.SetOldFileChoices(); }
    BitmapMap& map;
  };
  void SetOldFileChoices() {
    if (paramBlock && loadedWithoutColorSpaces_)
      paramBlock->SetValue(kColorSpace, 0, static_cast<int>(TextureColorSpace::kRaw));
    if (paramBlock && loadedWithoutFilters_)
      paramBlock->SetValue(kFilter, 0, static_cast<int>(TextureFilter::kBilinear));
    loadedWithoutColorSpaces_ = loadedWithoutFilters_ = false;
  }

  // Replaces the cached pictures by the file's, or by none when it cannot be read.
  void Read(const CStr& filename, int space) {
    read_ = true;
    readName_ = filename;
    readSpace_ = space;
    pictures_.Read(filename.data(), static_cast<TextureColorSpace>(space));
  }

  float tiling_ = 1.0f;
  int channel_ = kLuminance;
  TextureLookup lookup_;
  bool read_ = false;  // whether readName_ and readSpace_ say what pictures_ came from
  bool loadedWithoutColorSpaces_ = false, loadedWithoutFilters_ = false;
  OldFileChoices oldFileChoices_{*this};
  CStr readName_;
  int readSpace_ = 0;
  BitmapPictures pictures_;  // empty: no picture, shaded magenta
  mutable std::string pictureText_, pictureTextFor_;
};

// Shows the Bitmap's PictureText in the rollup's read-only line whenever it differs from the
// text shown: the rollup brings the Bitmap up to date before each message, and a timer sends
// one a few times a second, so that a picture changed from elsewhere (the scene, another
// editor) is soon shown too.
class PictureLineProc final : public ParamMap2UserDlgProc {
 public:
  BOOL DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_INITDIALOG) SetTimer(hWnd, kRefreshTimer, 250, nullptr);
    if (msg == WM_DESTROY) KillTimer(hWnd, kRefreshTimer);
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    ReferenceMaker* owner = block ? block->GetOwner() : nullptr;
    if (!owner) return FALSE;
    try {
      const std::string& text = static_cast<BitmapMap*>(owner)->PictureText();
      if (text == shown_) return FALSE;
      int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
      std::wstring wide(length > 0 ? length : 1, L'\0');
      MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
      SetDlgItemTextW(hWnd, IDC_BITMAP_PICTURE, wide.c_str());
      shown_ = text;
    } catch (const std::bad_alloc&) {
    }
    return FALSE;
  }
  void DeleteThis() override { delete this; }

 private:
  static constexpr UINT_PTR kRefreshTimer = 1;
  std::string shown_;
};

ParamDlg* BitmapMap::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  ParamDlg* dlg = UvMap::CreateParamDlg(hwMtlEdit, imp);
  bitmapBlock.SetUserDlgProc(new (std::nothrow) PictureLineProc());
  return dlg;
}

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
        p_default, 0, p_ui, TYPE_DROPDOWNLIST, IDC_COLORSPACE_LIST, end,
    kChannel, "channel", TYPE_CHOICE, 0, IDS_CHANNEL, p_choices, kChannelWords,
        p_default, 0, p_ui, TYPE_DROPDOWNLIST, IDC_CHANNEL_LIST, end,
    kFilter, "filter", TYPE_CHOICE, 0, IDS_FILTER, p_choices, kFilterWords,
        p_default, 0, p_ui, TYPE_DROPDOWNLIST, IDC_FILTER_LIST, end,
    kWrap, "wrap", TYPE_CHOICE, 0, IDS_WRAP, p_choices, kWrapWords,
        p_default, 0, p_ui, TYPE_DROPDOWNLIST, IDC_WRAP_LIST, end,
    end);
// clang-format on

ClassRegistration registration(&bitmapDesc);

}  // namespace
