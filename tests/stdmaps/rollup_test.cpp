// The rollups of the module's classes in the host's material editor: each number's edit field
// and spinner, the gradient's check box and the material's texture buttons, bound to the
// parameters that they name, both ways.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <colordlg.h>

#include "material_editor.h"
#include "fixtures/control_input.h"
#include "fixtures/modal_dialog.h"
#include "window_capture.h"
#include "fixtures/stdmaps_module.h"
#include "mtl.h"
#include "param_dlg.h"
#include "param_names.h"
#include "host/temp_folder.h"
#include "stb_image_write.h"
#include "stdmaps/stdmaps_resource.h"

namespace {

// Holds one map and the editor that shows it. Open makes the map and leaves its rollup ready to
// read; Text and Type then work on that page's controls by id.
class StdmapsRollupTest : public ::testing::Test {
 protected:
  // The editor closes first, so that its rollup is not left showing a deleted map. The pointer is
  // not reset here: a test that calls this itself must set map to null, or the call at the end of
  // the test would delete the map again.
  void TearDown() override {
    editor.Close();
    if (map) map->DeleteThis();
  }

  void Open(const char* className) {
    map = StdmapsModule::Get().New<Texmap>(className);
    ASSERT_NE(map, nullptr);
    Failure error;
    ASSERT_TRUE(editor.Open(map, &error)) << error.message;
    ASSERT_NE(editor.FirstPage(), nullptr) << className << " has no rollup";
    editor.PumpMessages();
  }

  std::string Text(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }

  // Handles the messages that the typing caused before returning, so the caller can read the
  // parameter block straight away.
  void Type(HWND page, int id, const char* text) {
    TypeInto(GetDlgItem(page, id), text);
    editor.PumpMessages();
  }

  Texmap* map = nullptr;
  MaterialEditor editor;
};

// Reads each field at its default, then types a new value and looks for it in the block. Float
// parameters show at least one decimal ("4.0"), integers none ("4").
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
    // Closes the previous row's map; on the first row map is null and nothing is deleted.
    TearDown();
    map = nullptr;
    Open(f.className);
    HWND page = editor.FirstPage();
    EXPECT_EQ(Text(page, f.edit), f.shown);
    Type(page, f.edit, f.typed);
    // GetFloat serves the integer parameters as well: octaves typed as 7 is expected back as 7.0f.
    EXPECT_FLOAT_EQ(map->GetParamBlock(0)->GetFloat(IdOf(map, f.param)), f.value);
  }
}

TEST_F(StdmapsRollupTest, TheGradientsCheckBoxIsItsType) {
  Open("Gradient");
  HWND box = GetDlgItem(editor.FirstPage(), IDC_RADIAL);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // BM_CLICK acts as a press and release and notifies the parent before SendMessage returns, so
  // the parameter can be read without pumping messages.
  SendMessageA(box, BM_CLICK, 0, 0);
  EXPECT_EQ(map->GetParamBlock(0)->GetInt(IdOf(map, "type")), 1);
  // The other direction: a value set on the block reaches the box once messages are pumped.
  ASSERT_TRUE(Set(map, "type", 0));
  editor.PumpMessages();
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the block refreshes it";
}

TEST_F(StdmapsRollupTest, TheMaterialsRollupHasItsMapsAndNumbers) {
  Open("Checker");  // a window for the material's rollup to go into
  Mtl* standard = StdmapsModule::Get().New<Mtl>("Standard");
  ASSERT_NE(standard, nullptr);
  // The material makes its own rollup inside the window that was opened for the Checker, so that
  // window now holds pages of two objects.
  ParamDlg* dlg = standard->CreateParamDlg(editor.Window(), &editor);
  ASSERT_NE(dlg, nullptr);
  editor.PumpMessages();
  HWND page = nullptr;
  // FirstPage cannot be relied on here because the Checker's page is in the same window; the
  // material's page is the child that has a diffuse map button.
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
  // The rollup goes before the material it edits, with messages pumped in between. The Checker and
  // the editor are left to TearDown.
  dlg->DeleteThis();
  editor.PumpMessages();
  standard->DeleteThis();
}

// The Bitmap's rollup says what its picture is, in a line that follows the picture.
TEST_F(StdmapsRollupTest, TheBitmapsRollupSaysWhatItsPictureIs) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::vector<unsigned char> pixels(8 * 4 * 3, 200);
  std::string eight = JoinPath(folder.Path(), "eight.png");
  ASSERT_TRUE(stbi_write_png(eight.c_str(), 8, 4, 3, pixels.data(), 8 * 3));
  Open("Bitmap");
  HWND page = editor.FirstPage();
  // The line shows what it is told within a few refreshes of the rollup.
  auto shows = [&](const std::string& want) {
    // Waits up to 100 rounds of 20 ms, about two seconds, and returns whatever the line then says,
    // so a failed comparison prints the actual text.
    for (int i = 0; i < 100 && Text(page, IDC_BITMAP_PICTURE) != want; ++i) {
      editor.PumpMessages();
      Sleep(20);
    }
    return Text(page, IDC_BITMAP_PICTURE);
  };
  EXPECT_EQ("no picture", shows("no picture"));
  // The counts follow from the size: 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1, which makes 4 levels,
  // and each fits in one 64 x 64 tile, hence 4 tiles. The file gone.png is never written, so its
  // row tests the message for a picture that cannot be read.
  const struct {
    const char* file;
    int colorspace;
    std::string line;
  } cases[] = {
      {"eight.png", 0,
       "eight.png: 8 x 4 PNG, RGB of 8 bits, sRGB, 4 tiles of 64 x 64 in 4 mip levels (decoded "
       "whole)"},
      {"eight.png", 2, "eight.png: 8 x 4 PNG, RGB of 8 bits, raw, 4 tiles of 64 x 64 in 4 mip "
                       "levels (decoded whole)"},
      {"gone.png", 2, "gone.png: cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Set(map, "filename", CStr(JoinPath(folder.Path(), c.file).c_str())));
    ASSERT_TRUE(Set(map, "colorspace", c.colorspace));
    EXPECT_EQ(c.line, shows(c.line));
  }
}

// What a swatch must show for a linear channel, by the sRGB curve: clamped, encoded, rounded.
int SrgbByte(double linear) {
  if (linear <= 0) return 0;
  if (linear >= 1) return 255;
  // A straight line near black and a power curve above it. For example 0.4 encodes to about 0.665,
  // or 169.6 of 255, and rounds to 170.
  double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<int>(std::floor(v * 255 + 0.5));
}

// The inverse of SrgbByte for a whole byte, with the threshold on the encoded side: 3 / 255 is
// about 0.012 and takes the straight part, 128 / 255 is about 0.5 and takes the power, giving
// about 0.216.
double LinearOfByte(int byte) {
  double v = byte / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A colour parameter and the control that shows it. Classes may share a control id, since the
// swatch is looked up within the open page.
struct ColourCase {
  const char* className;
  const char* param;
  int swatch;
};
const ColourCase kColours[] = {
    {"Checker", "color1", IDC_COLOR1},  {"Checker", "color2", IDC_COLOR2},
    {"Gradient", "color1", IDC_COLOR1}, {"Gradient", "color2", IDC_COLOR2},
    {"Noise", "color1", IDC_COLOR1},    {"Noise", "color2", IDC_COLOR2},
    {"Standard", "diffuse", IDC_DIFFUSE},
};

// Like StdmapsRollupTest, but holds an MtlBase, so that the material and the maps can go through
// the same tests. Tests that loop over kColours call TearDown and reset object themselves.
class ColourSwatches : public ::testing::Test {
 protected:
  void TearDown() override {
    editor.Close();
    if (object) object->DeleteThis();
  }

  // The object with `colour` in its parameter, open in the editor.
  void Open(const ColourCase& c, const AColor& colour) {
    if (std::string(c.className) == "Standard")
      object = StdmapsModule::Get().New<Mtl>(c.className);
    else
      object = StdmapsModule::Get().New<Texmap>(c.className);
    ASSERT_NE(object, nullptr);
    // Set before the editor opens, so the swatch has to pick the value up from the block when it
    // is created.
    ASSERT_TRUE(Set(object, c.param, colour));
    Failure error;
    ASSERT_TRUE(editor.OpenScene(nullptr, nullptr, object, &error)) << error.message;
    editor.PumpMessages();
    swatch = GetDlgItem(editor.FirstPage(), c.swatch);
    ASSERT_NE(swatch, nullptr) << c.className << " " << c.param;
  }

  AColor Value(const ColourCase& c) {
    return object->GetParamBlock(0)->GetColor(IdOf(object, c.param));
  }

  // A click on the swatch, and `act` on the colour dialog that it opens.
  void Choose(const std::function<void(HWND)>& act) {
    // The hand must exist before the click is handled: a modal dialog runs its own message loop,
    // so the pump below does not get past the click until something closes the dialog. The click
    // is posted, not sent, so that the dialog opens inside that pump.
    ModalDialogHand hand(act);
    PostMessageA(swatch, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    editor.PumpMessages();
    ASSERT_TRUE(hand.Finish()) << "no colour dialog";
    editor.PumpMessages();
  }

  MtlBase* object = nullptr;
  HWND swatch = nullptr;
  MaterialEditor editor;
};

TEST_F(ColourSwatches, EachColourShowsInSrgb) {
  // Covers a dark, a middle and an over-bright channel: the expected bytes are 63, 170 and 255,
  // the last one clamped from 1.7. The alpha of 0.3 must not darken them.
  const AColor colour(0.05f, 0.4f, 1.7f, 0.3f);
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(std::string(c.className) + " " + c.param);
    Open(c, colour);
    Picture8 face;
    ASSERT_TRUE(CaptureWindow(swatch, &face));
    const uint8_t* p = face.At(face.width / 2, face.height / 2);
    EXPECT_EQ(p[0], SrgbByte(colour.r));
    EXPECT_EQ(p[1], SrgbByte(colour.g));
    EXPECT_EQ(p[2], SrgbByte(colour.b));
    TearDown();
    object = nullptr;
  }
}

// The editor's sample of the object shows its colours as the swatches do.
TEST_F(ColourSwatches, TheSampleShowsColoursInSrgbToo) {
  const AColor colour(0.05f, 0.4f, 0.8f, 1.0f);
  Open(kColours[0], colour);
  // With both colours equal the checker is uniform, so it does not matter which square lies at the
  // centre of the sample.
  ASSERT_TRUE(Set(object, "color2", colour));
  editor.MtlChanged();
  editor.PumpMessages();
  // UpdateWindow has a pending paint done at once, so the capture below does not catch the sample
  // from before the change.
  UpdateWindow(editor.Window());
  Picture8 window;
  ASSERT_TRUE(CaptureWindow(editor.Window(), &window));
  RECT sample = editor.SampleRect();
  const uint8_t* p = window.At((sample.left + sample.right) / 2, (sample.top + sample.bottom) / 2);
  EXPECT_EQ(p[0], SrgbByte(colour.r));
  EXPECT_EQ(p[1], SrgbByte(colour.g));
  EXPECT_EQ(p[2], SrgbByte(colour.b));
}

TEST_F(ColourSwatches, AColourChosenInTheDialogIsTheValueItsAlphaKept) {
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(std::string(c.className) + " " + c.param);
    Open(c, AColor(0.5f, 0.5f, 0.5f, 0.25f));
    // The three bytes take different paths back to linear: 255 is exactly 1, 128 lies on the power
    // curve and 3 on the straight part. OK is posted, so this function returns before the dialog
    // acts on it.
    Choose([](HWND dialog) {
      SetDlgItemInt(dialog, COLOR_RED, 255, FALSE);
      SetDlgItemInt(dialog, COLOR_GREEN, 128, FALSE);
      SetDlgItemInt(dialog, COLOR_BLUE, 3, FALSE);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    AColor value = Value(c);
    EXPECT_FLOAT_EQ(value.r, 1.0f);
    EXPECT_FLOAT_EQ(value.g, static_cast<float>(LinearOfByte(128)));
    EXPECT_FLOAT_EQ(value.b, static_cast<float>(LinearOfByte(3)));
    // The dialog has no field for alpha, so the old 0.25 must be carried over exactly.
    EXPECT_EQ(value.a, 0.25f);
    Picture8 face;
    ASSERT_TRUE(CaptureWindow(swatch, &face));
    EXPECT_EQ(face.At(face.width / 2, face.height / 2)[1], 128) << "the swatch shows it";
    TearDown();
    object = nullptr;
  }
}

TEST_F(ColourSwatches, OkOnTheSameColourOrCancelChangesNothing) {
  // A trip through the dialog's bytes would alter this colour: red 2.0 would come back as 1.0, and
  // green 0.5 would become byte 188 and return as about 0.503. Pressing OK with the fields
  // untouched must therefore leave the value alone, and the comparison is exact.
  const AColor bright(2.0f, 0.5f, 0.25f, 0.5f);
  for (int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Open(kColours[0], bright);
    Choose([button](HWND dialog) { PostMessageA(dialog, WM_COMMAND, button, 0); });
    EXPECT_EQ(Value(kColours[0]), bright);
    TearDown();
    object = nullptr;
  }
}

}  // namespace
