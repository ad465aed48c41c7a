// The module's panel with its code linked in: the preview's arithmetic over every value it can
// meet, and the procedure objects, which must all go however often the rollup opens and closes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "editor/material_editor.h"
#include "module/orvanti_class_desc.h"
#include "panel/orvanti_dlg_proc.h"
#include "panel/threshold_preview.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

TEST(PreviewArithmetic, TheLevelIsTheThresholdTimes65535Truncated) {
  const struct {
    float threshold;
    WORD level;
  } cases[] = {{0.0f, 0}, {0.5f, 32767}, {0.75f, 49151}, {1.0f, 65535}, {0.01f, 655},
               {-0.5f, 0}, {2.0f, 65535}};
  for (const auto& c : cases)
    EXPECT_EQ(ThresholdLevel(c.threshold), c.level) << "threshold " << c.threshold;
}

TEST(PreviewArithmetic, TheGreyIsTheSumDividedBy3RoundedDownForEverySum) {
  int wrong = 0;
  for (unsigned sum = 0; sum <= 3u * 65535; ++sum) {
    WORD r = static_cast<WORD>(std::min(sum, 65535u));
    WORD g = static_cast<WORD>(std::min(sum - r, 65535u));
    WORD b = static_cast<WORD>(sum - r - g);
    WORD grey = PreviewGrey(BMM_Color_64{r, g, b, 0});
    // The rule as stated: the sum as a 32-bit integer times the single-precision constant,
    // truncated.
    volatile float product = static_cast<float>(static_cast<int>(sum)) * 0.33333334f;
    WORD stated = static_cast<WORD>(product);
    if ((grey != stated || grey != sum / 3) && ++wrong <= 5)
      ADD_FAILURE() << "sum " << sum << ": grey " << grey << ", by the rule " << stated
                    << ", the sum divided by 3 " << sum / 3;
  }
  EXPECT_EQ(wrong, 0);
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
    std::string error;
    ASSERT_TRUE(editor.Open(tex, &error)) << error;
    editor.PumpMessages();
  }
};

TEST_F(PanelLifetime, EveryProcedureGoesWithItsRollup) {
  ASSERT_EQ(OrvantiDlgProc::LiveCount(), 0);
  OrvantiTex* tex = NewTexture();
  for (int round = 0; round < 20; ++round) {
    MaterialEditor editor;
    Open(editor, tex);
    ASSERT_EQ(OrvantiDlgProc::LiveCount(), 1) << "open, round " << round;
    EXPECT_NE(orvtParamBlockDesc.UserDlgProc(), nullptr);
    editor.Close();
    ASSERT_EQ(OrvantiDlgProc::LiveCount(), 0) << "closed, round " << round;
  }
  tex->DeleteThis();
}

TEST_F(PanelLifetime, TwoRollupsAtOnceShareTheLastProcedureAndReleaseItOnce) {
  OrvantiTex* first = NewTexture();
  OrvantiTex* second = NewTexture();
  {
    MaterialEditor a, b;
    Open(a, first);
    Open(b, second);
    EXPECT_EQ(OrvantiDlgProc::LiveCount(), 1) << "the second replaced the first";
    a.Close();
    EXPECT_EQ(OrvantiDlgProc::LiveCount(), 1) << "still serving the open rollup";
    b.Close();
    EXPECT_EQ(OrvantiDlgProc::LiveCount(), 0);
  }
  // A panel whose texture goes first is closed by the editor, procedure and all.
  {
    MaterialEditor editor;
    Open(editor, first);
    first->DeleteThis();
    EXPECT_EQ(editor.Panel(), nullptr);
    EXPECT_EQ(OrvantiDlgProc::LiveCount(), 0);
  }
  second->DeleteThis();
}

}  // namespace
