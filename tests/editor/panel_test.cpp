// The module's panel with its code linked in: the preview's arithmetic over every value it can
// meet, and the procedure objects, which must all go however often the rollup opens and closes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmap_manager.h"
#include "material_editor.h"
#include "fixtures/pattern_mask.h"
#include "module/orvanti_class_desc.h"
#include "panel/orvanti_dlg_proc_testing.h"
#include "panel/threshold_preview.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

TEST(PreviewArithmetic, TheLevelIsTheThresholdTimes65535Truncated) {
  const struct {
    float threshold;
    WORD level;
  } cases[] = {{0.0f, 0},    {0.5f, 32767}, {0.75f, 49151}, {1.0f, 65535},
               {0.01f, 655}, {-0.5f, 0},    {2.0f, 65535}};
  for (const auto& c : cases)
    EXPECT_EQ(ThresholdLevel(c.threshold), c.level) << "threshold " << c.threshold;
}

// The grey by the rule as stated: the sum as a 32-bit integer times the single-precision
// constant, truncated.
WORD StatedGrey(unsigned sum) {
  volatile float product = static_cast<float>(static_cast<int>(sum)) * 0.33333334f;
  return static_cast<WORD>(product);
}

// For every level, the sums whose grey lies just below, at and just above it, so that every sum
// is met both with a level its grey passes and with one it does not. The channels are split
// unevenly and each alpha differs, so that a channel taken for another or an alpha not kept shows.
TEST(PreviewArithmetic, EveryPixelIsWhiteExactlyWhereItsGreyIsAboveTheLevelAlphaKept) {
  constexpr unsigned kMaxSum = 3u * 65535;
  int wrong = 0;
  std::vector<BMM_Color_64> row;
  for (unsigned level = 0; level <= 65535; ++level) {
    row.clear();
    const unsigned first = level >= 1 ? 3 * level - 3 : 0;
    for (unsigned sum = first; sum <= std::min(3 * level + 5, kMaxSum); ++sum) {
      WORD r = static_cast<WORD>(std::min(sum, 65535u));
      WORD b = static_cast<WORD>(std::min(sum - r, 65535u));
      WORD g = static_cast<WORD>(sum - r - b);
      row.push_back(BMM_Color_64{r, g, b, static_cast<WORD>(sum * 7919u)});
    }
    // Rotated by the level, so that each sum of the window also comes last, alone in its pair.
    std::rotate(row.begin(), row.begin() + level % row.size(), row.end());
    const std::vector<BMM_Color_64> before = row;
    ThresholdRow(row.data(), static_cast<int>(row.size()), static_cast<WORD>(level));
    for (size_t i = 0; i < row.size(); ++i) {
      const BMM_Color_64& in = before[i];
      const BMM_Color_64& out = row[i];
      const unsigned sum = unsigned(in.r) + in.g + in.b;
      const WORD expected = StatedGrey(sum) > level ? 65535 : 0;
      if ((out.r != expected || out.g != expected || out.b != expected || out.a != in.a) &&
          ++wrong <= 5)
        ADD_FAILURE() << "level " << level << ", sum " << sum << " (grey " << StatedGrey(sum)
                      << ", the sum divided by 3 " << sum / 3 << "), alpha " << in.a << ": got r "
                      << out.r << " g " << out.g << " b " << out.b << " a " << out.a
                      << ", expected r = g = b = " << expected << ", a " << in.a;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// BuildPreview on preview bitmaps of several widths, narrow ones and ones wider than any preview,
// each row reduced on its own: a grey just at the level stays black, one above it turns white.
TEST(PreviewBuild, EveryRowOfAnyWidthIsThresholdedAgainstTheCachedLevel) {
  DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
  static constexpr WORD kGreys[] = {0, 32766, 32767, 32768, 65535};  // about 0.5, level 32767
  for (int width : {1, 108, 256, 257, 1000}) {
    SCOPED_TRACE("width " + std::to_string(width));
    auto* tex = static_cast<OrvantiTex*>(orvantiClassDesc.Create(FALSE));
    ASSERT_NE(tex, nullptr);
    BitmapInfo info;
    info.SetWidth(static_cast<WORD>(width));
    info.SetHeight(3);
    info.SetType(BMM_GRAY_16);
    Bitmap* bitmap = TheManager->Create(&info);
    ASSERT_NE(bitmap, nullptr) << TheManager->LastError();
    tex->previewBitmap->DeleteThis();
    tex->previewBitmap = bitmap;  // the texture deletes it with itself
    tex->SetSubTexmap(1, new PatternMask(width, 3, [](int x, int y) {
                        WORD v = kGreys[(x + y) % 5];
                        return BMM_Color_64{v, v, v, 65535};
                      }));
    tex->threshold = 0.5f;

    BuildPreview(*tex, 0);
    int wrong = 0;
    for (int y = 0; y < 3; ++y) {
      std::vector<BMM_Color_64> row(width);
      ASSERT_EQ(bitmap->GetPixels(0, y, width, row.data()), 1);
      for (int x = 0; x < width; ++x) {
        const WORD expected = kGreys[(x + y) % 5] > 32767 ? 65535 : 0;
        const BMM_Color_64& p = row[x];
        if ((p.r != expected || p.g != expected || p.b != expected || p.a != 65535) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << " of grey " << kGreys[(x + y) % 5]
                        << ": r " << p.r << " g " << p.g << " b " << p.b << " a " << p.a
                        << ", expected r = g = b = " << expected << ", a 65535";
      }
    }
    EXPECT_EQ(wrong, 0);
    tex->DeleteThis();
  }
}

class PanelLifetime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr); }

  OrvantiTex* NewTexture() {
    auto* tex = static_cast<OrvantiTex*>(orvantiClassDesc.Create(FALSE));
    EXPECT_NE(tex, nullptr);
    return tex;
  }

  void Open(MaterialEditor& editor, OrvantiTex* tex) {
    Failure error;
    ASSERT_TRUE(editor.Open(tex, &error)) << error.message;
    editor.PumpMessages();
  }
};

TEST_F(PanelLifetime, EveryProcedureGoesWithItsRollup) {
  ASSERT_EQ(LiveOrvantiDlgProcs(), 0);
  OrvantiTex* tex = NewTexture();
  for (int round = 0; round < 20; ++round) {
    MaterialEditor editor;
    Open(editor, tex);
    ASSERT_EQ(LiveOrvantiDlgProcs(), 1) << "open, round " << round;
    EXPECT_NE(orvtParamBlockDesc.UserDlgProc(), nullptr);
    editor.Close();
    ASSERT_EQ(LiveOrvantiDlgProcs(), 0) << "closed, round " << round;
  }
  tex->DeleteThis();
}

// An editor that offers no page, so that CreateParamDlg makes no rollup.
class RefusingEditor : public IMtlParams {
 public:
  HWND AddRollupPage(HINSTANCE, const char*, DLGPROC, const char*, LPARAM, DWORD) override {
    return nullptr;
  }
  void DeleteRollupPage(HWND) override {}
  TimeValue GetTime() override { return 0; }
  void MtlChanged() override {}
};

TEST_F(PanelLifetime, EachRollupKeepsItsOwnProcedureAndReleasesIt) {
  OrvantiTex* first = NewTexture();
  OrvantiTex* second = NewTexture();
  {
    MaterialEditor a, b;
    Open(a, first);
    Open(b, second);
    EXPECT_EQ(LiveOrvantiDlgProcs(), 2) << "one for each rollup";
    a.Close();
    EXPECT_EQ(LiveOrvantiDlgProcs(), 1) << "the open rollup keeps its own";
    RefusingEditor refusing;
    EXPECT_EQ(first->CreateParamDlg(nullptr, &refusing), nullptr);
    EXPECT_EQ(LiveOrvantiDlgProcs(), 1) << "the procedure of a rollup never made was released";
    b.Close();
    EXPECT_EQ(LiveOrvantiDlgProcs(), 0);
  }
  // A panel whose texture goes first is closed by the editor, procedure and all.
  {
    MaterialEditor editor;
    Open(editor, first);
    first->DeleteThis();
    EXPECT_EQ(editor.Panel(), nullptr);
    EXPECT_EQ(LiveOrvantiDlgProcs(), 0);
  }
  second->DeleteThis();
}

}  // namespace
