// The rollups of the module's classes in the host's material editor: each number's edit field
// and spinner, the gradient's check box and the material's texture buttons, bound to the
// parameters that they name, both ways.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "material_editor.h"
#include "fixtures/control_input.h"
#include "fixtures/stdmaps_module.h"
#include "mtl.h"
#include "param_dlg.h"
#include "param_names.h"
#include "stdmaps/stdmaps_resource.h"

namespace {

class StdmapsRollupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    editor.Close();
    if (map) map->DeleteThis();
  }

  void Open(const char* className) {
    map = StdmapsModule::Get().New<Texmap>(className);
    ASSERT_NE(map, nullptr);
    std::string error;
    ASSERT_TRUE(editor.Open(map, &error)) << error;
    ASSERT_NE(editor.FirstPage(), nullptr) << className << " has no rollup";
    editor.PumpMessages();
  }

  std::string Text(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }

  void Type(HWND page, int id, const char* text) {
    TypeInto(GetDlgItem(page, id), text);
    editor.PumpMessages();
  }

  Texmap* map = nullptr;
  MaterialEditor editor;
};

TEST_F(StdmapsRollupTest, EachNumberOfEachMapHasAFieldThatShowsAndSetsIt) {
  const struct {
    const char* className;
    const char* param;
    int edit;
    const char* shown;  // at the default
    const char* typed;
    float value;
  } fields[] = {
      {"Checker", "tiling", IDC_TILING_EDIT, "4.0", "8.5", 8.5f},
      {"Noise", "size", IDC_SIZE_EDIT, "0.25", "0.5", 0.5f},
      {"Noise", "octaves", IDC_OCTAVES_EDIT, "4", "7", 7.0f},
      {"Noise", "phase", IDC_PHASE_EDIT, "0.0", "0.75", 0.75f},
      {"Noise", "seed", IDC_SEED_EDIT, "0", "12", 12.0f},
      {"Bitmap", "tiling", IDC_TILING_EDIT, "1.0", "3", 3.0f},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(std::string(f.className) + "." + f.param);
    TearDown();
    map = nullptr;
    Open(f.className);
    HWND page = editor.FirstPage();
    EXPECT_EQ(Text(page, f.edit), f.shown);
    Type(page, f.edit, f.typed);
    EXPECT_FLOAT_EQ(map->GetParamBlock(0)->GetFloat(IdOf(map, f.param)), f.value);
  }
}

TEST_F(StdmapsRollupTest, TheGradientsCheckBoxIsItsType) {
  Open("Gradient");
  HWND box = GetDlgItem(editor.FirstPage(), IDC_RADIAL);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageA(box, BM_CLICK, 0, 0);
  EXPECT_EQ(map->GetParamBlock(0)->GetInt(IdOf(map, "type")), 1);
  ASSERT_TRUE(Set(map, "type", 0));
  editor.PumpMessages();
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the block refreshes it";
}

TEST_F(StdmapsRollupTest, TheMaterialsRollupHasItsMapsAndNumbers) {
  Open("Checker");  // a window for the material's rollup to go into
  Mtl* standard = StdmapsModule::Get().New<Mtl>("Standard");
  ASSERT_NE(standard, nullptr);
  ParamDlg* dlg = standard->CreateParamDlg(editor.Window(), &editor);
  ASSERT_NE(dlg, nullptr);
  editor.PumpMessages();
  HWND page = nullptr;
  for (HWND child = GetWindow(editor.Window(), GW_CHILD); child && !page;
       child = GetWindow(child, GW_HWNDNEXT))
    if (GetDlgItem(child, IDC_DIFFUSE_MAP)) page = child;
  ASSERT_NE(page, nullptr);
  for (int button : {IDC_DIFFUSE_MAP, IDC_SPECULAR_MAP, IDC_BUMP_MAP})
    EXPECT_NE(GetDlgItem(page, button), nullptr) << button;
  EXPECT_EQ(Text(page, IDC_SPECULAR_EDIT), "0.2");
  EXPECT_EQ(Text(page, IDC_GLOSS_EDIT), "0.3");
  Type(page, IDC_BUMP_EDIT, "2.5");
  EXPECT_FLOAT_EQ(standard->GetParamBlock(0)->GetFloat(IdOf(standard, "bumpAmount")), 2.5f);
  dlg->DeleteThis();
  editor.PumpMessages();
  standard->DeleteThis();
}

}  // namespace
