// The texture's rollup in the material editor, read back from the screen: the threshold
// preview at each threshold and after a spinner drag, the controls' bindings and edits, and
// the order of messages that the user procedure sees.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "editor_fixture.h"

#include <commctrl.h>  // after windows.h, which the fixture brings

#include "bitmap_manager.h"
#include "class_desc.h"
#include "class_list.h"
#include "fixtures/pattern_mask.h"
#include "param_map.h"

namespace {

constexpr int kWidth = 108, kHeight = 93;

// Colours at the edges of the level rule (a grey equal to the level is black) and of the grey
// rule (the sum of the channels divided by 3, rounded down), at each threshold of the tests.
struct Boundary {
  float threshold;
  BMM_Color_64 color;
  bool white;
};
const Boundary kBoundaries[] = {
    {0.0f, {1, 1, 1, 65535}, true},       // sum 3: grey 1 > level 0
    {0.0f, {1, 1, 0, 65535}, false},      // sum 2: grey 0
    {0.0f, {0, 0, 0, 65535}, false},
    {0.5f, {32768, 32768, 32768, 65535}, true},
    {0.5f, {32767, 32767, 32767, 65535}, false},  // grey equal to the level 32767
    {0.5f, {32768, 32768, 32767, 65535}, false},  // sum 98303: grey 32767
    {0.75f, {49152, 49152, 49152, 65535}, true},
    {0.75f, {49151, 49151, 49151, 65535}, false},  // the level 49151 itself
    {0.75f, {49152, 49152, 49151, 65535}, false},  // one short of 3 x 49152
    {0.75f, {49153, 49153, 49151, 65535}, true},   // sum 147457: grey 49152
    {1.0f, {65535, 65535, 65535, 65535}, false},   // nothing passes 65535
};
constexpr int kBoundaryCount = sizeof kBoundaries / sizeof kBoundaries[0];

// Where boundary colour i lies in the mask, away from the frame's edges.
int BoundaryX(int i) { return 10 + 3 * i; }
constexpr int kBoundaryRow = 20;

// The mask: the boundary colours in one row, a ramp through every grey elsewhere, with an
// alpha that is neither 0 nor 1.
BMM_Color_64 MaskColor(int x, int y) {
  if (y == kBoundaryRow && x >= BoundaryX(0) && (x - BoundaryX(0)) % 3 == 0 &&
      (x - BoundaryX(0)) / 3 < kBoundaryCount)
    return kBoundaries[(x - BoundaryX(0)) / 3].color;
  WORD v = static_cast<WORD>((x * 613 + y * 701) % 65536);
  WORD w = static_cast<WORD>(v + (x % 3));
  return BMM_Color_64{v, w, v, 40000};
}

// The black-and-white picture that the preview of `mask` must show for `threshold`,
// independently of the module: grey as the sum divided by 3, rounded down; white above the level.
bool ExpectWhite(const PatternMask::Pattern& mask, int x, int y, float threshold) {
  BMM_Color_64 c = mask(x, y);
  unsigned grey = (unsigned(c.r) + c.g + c.b) / 3;
  unsigned level = static_cast<unsigned>(static_cast<double>(threshold) * 65535.0);
  return grey > level;
}

// Every pixel of a preview frame inside its edges against `mask` thresholded at `threshold`.
void ExpectFrameShowsMask(Picture8 frame, const PatternMask::Pattern& mask,
                          float threshold) {
  ASSERT_GE(frame.width, 20);
  int w = std::min(frame.width, kWidth) - 2, h = std::min(frame.height, kHeight) - 2;
  int wrong = 0;
  for (int y = 2; y < h; ++y) {
    for (int x = 2; x < w; ++x) {
      int want = ExpectWhite(mask, x, y, threshold) ? 255 : 0;
      const uint8_t* p = frame.At(x, y);
      if (p[0] != want || p[1] != want || p[2] != want) {
        if (++wrong <= 5)
          ADD_FAILURE() << "threshold " << threshold << ", pixel (" << x << ", " << y
                        << "): expected " << want << ", screen shows " << int(p[0]) << " "
                        << int(p[1]) << " " << int(p[2]);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of the frame that differ at threshold " << threshold;
}

class Preview : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    tex->SetSubTexmap(1, new PatternMask(kWidth, kHeight, MaskColor));
  }

  // Every pixel of the frame inside its edges against the thresholded mask.
  void ExpectFrameShows(float threshold) {
    Picture8 frame = Frame();
    ExpectFrameShowsMask(frame, MaskColor, threshold);
    if (HasFatalFailure()) return;
    for (int i = 0; i < kBoundaryCount; ++i) {
      if (kBoundaries[i].threshold != threshold) continue;
      EXPECT_EQ(frame.At(BoundaryX(i), kBoundaryRow)[0], kBoundaries[i].white ? 255 : 0)
          << "boundary colour " << i << " at threshold " << threshold;
    }
  }

  std::vector<BMM_Color_64> BitmapPixels() {
    std::vector<BMM_Color_64> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      tex->previewBitmap->GetPixels(0, y, kWidth, &pixels[y * kWidth]);
    return pixels;
  }
};

TEST_F(Preview, OpeningTheRollupShowsTheMaskThresholdedAtEachThreshold) {
  // The alpha that the mask's own rendering leaves in a bitmap like the preview's.
  BitmapInfo info;
  info.SetWidth(kWidth);
  info.SetHeight(kHeight);
  info.SetType(tex->previewBitmap->Type());
  Bitmap* plain = TheManager->Create(&info);
  ASSERT_NE(plain, nullptr);
  tex->subMap[1]->RenderBitmap(0, plain, 80.0f, FALSE);

  for (float threshold : {0.0f, 0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE(threshold);
    ASSERT_TRUE(Block()->SetValue(Threshold, 0, threshold));
    Open();
    ExpectFrameShows(threshold);
    std::vector<BMM_Color_64> pixels = BitmapPixels();
    for (int y = 0; y < kHeight; y += 7) {
      BMM_Color_64 before;
      plain->GetPixels(0, y, 1, &before);
      EXPECT_EQ(pixels[y * kWidth].a, before.a) << "alpha of row " << y;
    }
    editor.Close();
  }
  plain->DeleteThis();
}

// The demo's threshold falls from its first frame to its last: the frame shows each frame's.
TEST_F(Preview, EachFrameShowsItsOwnThreshold) {
  SetAnimateMode(TRUE);
  ASSERT_TRUE(Block()->SetValue(Threshold, 0, 0.75f));
  ASSERT_TRUE(Block()->SetValue(Threshold, 3 * TICKS_PER_FRAME, 0.5f));
  SetAnimateMode(FALSE);
  Open();
  editor.SetFrameRange(0, 3);
  ExpectFrameShows(0.75f);
  TypeInto(GetDlgItem(editor.Window(), MaterialEditor::kFrameEdit), "3");
  editor.PumpMessages();
  EXPECT_EQ(editor.Frame(), 3);
  EXPECT_EQ(Text(IDC_THRESH_EDIT), "0.5");
  ExpectFrameShows(0.5f);
}

TEST_F(Preview, ThePageKeysAndTheWheelShowTheirStepsAtOnce) {
  ASSERT_TRUE(Block()->SetValue(Threshold, 0, 0.5f));
  Open();
  SendMessageA(Control(IDC_THRESH_EDIT), WM_KEYDOWN, VK_PRIOR, 0);
  editor.PumpMessages();
  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold), 0.6f);
  ExpectFrameShows(Block()->GetFloat(Threshold));
  SendMessageA(Control(IDC_THRESH_SPIN), WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * WHEEL_DELTA), 0);
  editor.PumpMessages();
  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold), 0.58f);
  ExpectFrameShows(Block()->GetFloat(Threshold));
}

TEST_F(Preview, ASpinnerDragShowsTheNewThresholdOnlyOnRelease) {
  Open();
  ExpectFrameShows(0.75f);
  HWND spinner = Control(IDC_THRESH_SPIN);
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 28));  // 25 pixels down
  editor.PumpMessages();
  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold), 0.5f);
  EXPECT_EQ(Text(IDC_THRESH_EDIT), "0.5");
  {
    SCOPED_TRACE("while the button is held");
    ExpectFrameShows(0.75f);
  }
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 28));
  editor.PumpMessages();
  EXPECT_EQ(tex->threshold, Block()->GetFloat(Threshold));
  ExpectFrameShows(tex->threshold);
  ExpectFrameShows(0.5f);

  // Press, drag and release queued at once: no painting comes between them, so only the
  // editor's own update can have brought the texture's cache up to date by the release.
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, -7));  // 10 pixels up
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, -7));
  editor.PumpMessages();
  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold), 0.6f);
  EXPECT_EQ(tex->threshold, Block()->GetFloat(Threshold));
  ExpectFrameShows(Block()->GetFloat(Threshold));
}

// A threshold typed into the field and entered is a finished change, as a release is.
TEST_F(Preview, ATypedThresholdShowsOnceEntered) {
  Open();
  const struct {
    const char* typed;
    float shown;
  } cases[] = {{"0.5", 0.5f}, {"0.3", 0.3f}, {"abc", 0.3f}, {"7", 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed ") + c.typed);
    Type(IDC_THRESH_EDIT, c.typed);
    ExpectFrameShows(c.shown);
  }
}

// The frame stays within the range when the range shrinks under it, and the rollup and its
// preview follow it there. The threshold is keyed 0.2 at frame 0 to 0.8 at frame 6: 0.1 a frame.
TEST_F(Preview, AFrameOutsideAShrunkRangeMovesToItsNearestEnd) {
  SetAnimateMode(TRUE);
  ASSERT_TRUE(Block()->SetValue(Threshold, 0, 0.2f));
  ASSERT_TRUE(Block()->SetValue(Threshold, 6 * TICKS_PER_FRAME, 0.8f));
  SetAnimateMode(FALSE);
  Open();
  const struct {
    int first, last, frame;  // the range the editor had and its frame
    int newFirst, newLast;
    int shown;  // the frame it shows then
  } cases[] = {
      {0, 6, 6, 0, 4, 4},  // the end moves before the frame
      {0, 6, 1, 3, 6, 3},  // the start moves past it
      {0, 6, 5, 2, 5, 5},  // still inside
      {0, 6, 3, 2, 2, 2},  // one frame left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame) + " of " + std::to_string(c.first) + "-" +
                 std::to_string(c.last) + ", range now " + std::to_string(c.newFirst) + "-" +
                 std::to_string(c.newLast));
    editor.SetFrameRange(c.first, c.last);
    editor.SetFrame(c.frame);
    ASSERT_EQ(editor.Frame(), c.frame);
    editor.SetFrameRange(c.newFirst, c.newLast);
    editor.PumpMessages();
    EXPECT_EQ(editor.Frame(), c.shown);
    HWND window = editor.Window();
    EXPECT_EQ(SendDlgItemMessageA(window, MaterialEditor::kFrameSlider, TBM_GETPOS, 0, 0), c.shown);
    EXPECT_EQ(WindowText(GetDlgItem(window, MaterialEditor::kFrameEdit)), std::to_string(c.shown));
    float expected = 0.2f + 0.1f * c.shown;
    EXPECT_NEAR(tex->threshold, expected, 1e-6f) << "the texture brought to the frame";
    char shown[32];
    FormatSpinnerValue(tex->threshold, FALSE, shown, sizeof shown);
    EXPECT_EQ(Text(IDC_THRESH_EDIT), shown);
    ExpectFrameShows(tex->threshold);
  }
}

TEST_F(Preview, TheMaterialIdSpinnersReleaseLeavesThePreviewAlone) {
  Open();
  std::vector<BMM_Color_64> before = BitmapPixels();
  // A threshold changed in the block, which the texture caches at once, must not show until
  // the threshold spinner's own release.
  ASSERT_TRUE(Block()->SetValue(Threshold, 0, 0.5f));
  EXPECT_EQ(tex->threshold, 0.5f);
  DragSpinner(IDC_MATID_SPIN, 3);
  EXPECT_EQ(Block()->GetInt(MaterialID), 8);
  ExpectFrameShows(0.75f);
  std::vector<BMM_Color_64> after = BitmapPixels();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(),
                         [](const BMM_Color_64& a, const BMM_Color_64& b) {
                           return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                         }));
}

// One texture in two editors at two frames, its threshold keyed 0.2 at frame 0 to 0.8 at frame
// 3. While B's spinner is held, A redraws its swatch at frame 0, which leaves the texture's
// cached values at frame 0's; B's release must still build B's preview from frame 3's.
TEST_F(Preview, OneTextureInTwoEditorsAtTwoFramesPreviewsEachEditorsOwnFrame) {
  SetAnimateMode(TRUE);
  ASSERT_TRUE(Block()->SetValue(Threshold, 0, 0.2f));
  ASSERT_TRUE(Block()->SetValue(Threshold, 3 * TICKS_PER_FRAME, 0.8f));
  SetAnimateMode(FALSE);
  Open();
  MaterialEditor other;
  Failure error;
  ASSERT_TRUE(other.Open(tex, &error)) << error.message;
  SetWindowPos(other.Window(), nullptr, 620, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  other.SetFrameRange(0, 3);
  other.SetFrame(3);
  other.PumpMessages();
  ASSERT_EQ(other.Frame(), 3);
  ASSERT_EQ(editor.Frame(), 0);

  HWND spinner = GetDlgItem(other.FirstPage(), IDC_THRESH_SPIN);
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 13));  // 10 pixels down
  int swatches = editor.SwatchRenders();
  other.PumpMessages();
  ASSERT_GT(editor.SwatchRenders(), swatches) << "A redrew its swatch while B's button was held";
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 13));
  other.PumpMessages();

  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold, 3 * TICKS_PER_FRAME), 0.7f);
  EXPECT_EQ(Block()->GetFloat(Threshold, 0), 0.2f);
  Picture8 frame;
  ASSERT_TRUE(CaptureWindow(GetDlgItem(other.FirstPage(), IDC_PREVIEW), &frame));
  {
    SCOPED_TRACE("B's preview, at frame 3");
    ExpectFrameShowsMask(frame, MaskColor, Block()->GetFloat(Threshold, 3 * TICKS_PER_FRAME));
  }
  {
    SCOPED_TRACE("A's preview, as it opened at frame 0");
    ExpectFrameShows(0.2f);
  }
  other.Close();
}

TEST_F(Preview, AMaskThatIsSwitchedOffStillHasItsPreview) {
  ASSERT_TRUE(Block()->SetValue(maskEnabled, 0, 0));
  Open();
  ExpectFrameShows(0.75f);
}

TEST_F(EditorFixture, WithoutAMaskNothingIsDrawnAndNothingChanges) {
  Open();
  auto frameIsEmpty = [this](const char* when) {
    Picture8 frame = Frame();
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    int w = std::min(frame.width, kWidth) - 2, h = std::min(frame.height, kHeight) - 2;
    int drawn = 0;
    for (int y = 2; y < h; ++y)
      for (int x = 2; x < w; ++x) {
        const uint8_t* p = frame.At(x, y);
        drawn += p[0] != GetRValue(face) || p[1] != GetGValue(face) || p[2] != GetBValue(face);
      }
    EXPECT_EQ(drawn, 0) << when << ": pixels of the frame that are not the panel's face";
  };
  frameIsEmpty("opened");
  DragSpinner(IDC_THRESH_SPIN, -10);
  frameIsEmpty("after the threshold spinner's release");
  for (int y = 0; y < kHeight; ++y) {
    BMM_Color_64 row[kWidth];
    tex->previewBitmap->GetPixels(0, y, kWidth, row);
    for (const BMM_Color_64& p : row) ASSERT_EQ(p.r | p.g | p.b, 0) << "row " << y;
  }
}

TEST_F(EditorFixture, TheRollupFindsTheBlockThatAResetPutInPlace) {
  Open();
  Type(IDC_MATID_EDIT, "9");
  tex->Reset();  // a new block at its defaults; the old one is deleted
  ASSERT_NE(Block(), nullptr);
  editor.Panel()->ReloadDialog();
  EXPECT_EQ(Text(IDC_MATID_EDIT), "5");
  Type(IDC_THRESH_EDIT, "0.2");
  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold), 0.2f);
}

TEST_F(EditorFixture, APanelPointedAtAnotherTextureShowsAndEditsThatOne) {
  OrvantiTex* other = OrvantiModule::Get().NewTexture();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->paramBlock->SetValue(MaterialID, 0, 77));
  Open();
  editor.Panel()->SetThing(other);
  EXPECT_EQ(editor.Panel()->GetThing(), other);
  EXPECT_EQ(Text(IDC_MATID_EDIT), "77");
  Type(IDC_MATID_EDIT, "78");
  EXPECT_EQ(other->paramBlock->GetInt(MaterialID), 78);
  EXPECT_EQ(Block()->GetInt(MaterialID), 5) << "the first texture is left alone";
  editor.Panel()->SetThing(tex);
  editor.Close();
  other->DeleteThis();
}

TEST_F(EditorFixture, ClosingTheWindowEndsTheEditorsLoop) {
  Open();
  PostMessageA(editor.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(editor.Run(), 0);
  EXPECT_EQ(editor.Window(), nullptr);
  EXPECT_EQ(editor.Panel(), nullptr);
  EXPECT_EQ(OrvantiModule::Get().Desc()->GetParamBlockDescByID(0)->UserDlgProc(), nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "quit consumed";
}

// What a control shows: its text, its check and, for a spinner, its value.
struct ControlState {
  std::string text;
  UINT checked;
  float spinner;
  bool operator==(const ControlState& o) const {
    return text == o.text && checked == o.checked && spinner == o.spinner;
  }
};

std::map<int, ControlState> Snapshot(HWND page) {
  std::map<int, ControlState> states;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id <= 0 || id == 0xFFFF) continue;
    char text[256] = "";
    GetWindowTextA(c, text, sizeof text);
    states[id] = ControlState{text, IsDlgButtonChecked(page, id), GetSpinnerValue(c)};
  }
  return states;
}

// The controls that the description binds to each parameter.
const std::map<int, std::vector<int>> kBindings = {
    {map, {IDC_MAP}},
    {mask, {IDC_MASK}},
    {mapEnabled, {IDC_MAP_ON}},
    {maskEnabled, {IDC_MASK_ON}},
    {MaterialID, {IDC_MATID_EDIT, IDC_MATID_SPIN}},
    {Threshold, {IDC_THRESH_EDIT, IDC_THRESH_SPIN}},
};

TEST_F(EditorFixture, EachParameterRefreshesExactlyItsOwnControls) {
  Open();
  std::map<int, ControlState> shown = Snapshot(Page());
  EXPECT_EQ(shown[IDC_MAP].text, "None");
  EXPECT_EQ(shown[IDC_MASK].text, "None");
  EXPECT_EQ(shown[IDC_MAP_ON].checked, BST_CHECKED);
  EXPECT_EQ(shown[IDC_MASK_ON].checked, BST_CHECKED);
  EXPECT_EQ(shown[IDC_MATID_EDIT].text, "5");
  EXPECT_EQ(shown[IDC_MATID_SPIN].spinner, 5.0f);
  EXPECT_EQ(shown[IDC_THRESH_EDIT].text, "0.75");
  EXPECT_EQ(shown[IDC_THRESH_SPIN].spinner, 0.75f);
  // Every other control keeps what the template gave it.
  EXPECT_EQ(shown[IDC_PREVIEW].text, "");
  EXPECT_EQ(shown.size(), 9u) << "controls with an id";

  // One change of each parameter in the block, and the controls that change with it.
  struct Change {
    int id;
    std::function<BOOL(IParamBlock2*)> apply;
  };
  Texmap* given = new PatternMask(kWidth, kHeight, MaskColor);
  const Change changes[] = {
      {map, [given](IParamBlock2* pb) { return pb->SetValue(map, 0, given); }},
      {mask, [](IParamBlock2* pb) {
         return pb->SetValue(mask, 0, new PatternMask(kWidth, kHeight, MaskColor));
       }},
      {mapEnabled, [](IParamBlock2* pb) { return pb->SetValue(mapEnabled, 0, 0); }},
      {maskEnabled, [](IParamBlock2* pb) { return pb->SetValue(maskEnabled, 0, 0); }},
      {MaterialID, [](IParamBlock2* pb) { return pb->SetValue(MaterialID, 0, 17); }},
      {Threshold, [](IParamBlock2* pb) { return pb->SetValue(Threshold, 0, 0.25f); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE("parameter " + std::to_string(change.id));
    std::map<int, ControlState> before = Snapshot(Page());
    ASSERT_TRUE(change.apply(Block()));
    editor.PumpMessages();
    std::map<int, ControlState> after = Snapshot(Page());
    std::vector<int> changed;
    for (const auto& entry : after)
      if (!(entry.second == before[entry.first])) changed.push_back(entry.first);
    EXPECT_EQ(changed, kBindings.at(change.id));
  }
  EXPECT_EQ(Text(IDC_MAP), "Pattern");
  EXPECT_EQ(Text(IDC_MATID_EDIT), "17");
  EXPECT_EQ(Text(IDC_THRESH_EDIT), "0.25");
}

TEST_F(EditorFixture, ControlsSetTheBlock) {
  Open();
  SendMessageA(Control(IDC_MAP_ON), BM_CLICK, 0, 0);
  EXPECT_EQ(Block()->GetInt(mapEnabled), 0);
  SendMessageA(Control(IDC_MASK_ON), BM_CLICK, 0, 0);
  EXPECT_EQ(Block()->GetInt(maskEnabled), 0);
  SendMessageA(Control(IDC_MASK_ON), BM_CLICK, 0, 0);
  EXPECT_EQ(Block()->GetInt(maskEnabled), 1);

  struct Typed {
    int edit;
    const char* text;
    const char* shown;  // what the field shows afterwards
    float value;        // what the block holds afterwards
  };
  const Typed typed[] = {
      {IDC_THRESH_EDIT, "0.3", "0.3", 0.3f},
      {IDC_THRESH_EDIT, " 0.42 ", "0.42", 0.42f},
      {IDC_THRESH_EDIT, "abc", "0.42", 0.42f},   // refused
      {IDC_THRESH_EDIT, "0.5x", "0.42", 0.42f},  // refused
      {IDC_THRESH_EDIT, "", "0.42", 0.42f},      // refused
      {IDC_THRESH_EDIT, "7", "1.0", 1.0f},       // held to the range
      {IDC_THRESH_EDIT, "-1", "0.0", 0.0f},
      {IDC_MATID_EDIT, "42", "42", 42.0f},
      {IDC_MATID_EDIT, "4.5", "42", 42.0f},  // an integer field takes whole numbers only
      {IDC_MATID_EDIT, "999", "255", 255.0f},
      {IDC_MATID_EDIT, "0", "1", 1.0f},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(std::string("typed \"") + t.text + "\"");
    Type(t.edit, t.text);
    EXPECT_EQ(Text(t.edit), t.shown);
    ParamID id = t.edit == IDC_THRESH_EDIT ? Threshold : MaterialID;
    EXPECT_FLOAT_EQ(Block()->GetFloat(id), t.value);
  }

  // The arrows step by the scale: a press and release without motion on the upper half steps
  // up, on the lower half down.
  auto click = [this](int id, int y) {
    PostMessageA(Control(id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, y));
    PostMessageA(Control(id), WM_LBUTTONUP, 0, MAKELPARAM(3, y));
    editor.PumpMessages();
  };
  RECT r;
  GetClientRect(Control(IDC_MATID_SPIN), &r);
  click(IDC_MATID_SPIN, 1);
  EXPECT_EQ(Block()->GetInt(MaterialID), 2);
  click(IDC_MATID_SPIN, r.bottom - 2);
  click(IDC_MATID_SPIN, r.bottom - 2);
  EXPECT_EQ(Block()->GetInt(MaterialID), 1) << "held at the bottom of the range";
  Type(IDC_THRESH_EDIT, "0.5");
  click(IDC_THRESH_SPIN, 1);
  EXPECT_FLOAT_EQ(Block()->GetFloat(Threshold), 0.51f);

  // A drag far past the limits stops at them.
  DragSpinner(IDC_THRESH_SPIN, 1000);
  EXPECT_EQ(Block()->GetFloat(Threshold), 1.0f);
  DragSpinner(IDC_MATID_SPIN, 40);
  EXPECT_EQ(Block()->GetInt(MaterialID), 41);
  DragSpinner(IDC_MATID_SPIN, -400);
  EXPECT_EQ(Block()->GetInt(MaterialID), 1);
}

// The desktop's pointer belongs to no test (tests/test_main.cpp): moved in the middle of a posted
// drag, while the spinner holds the capture, it must not move the spinner.
TEST_F(EditorFixture, TheDesktopPointerLeavesAPostedDragAlone) {
  Open();
  SetForegroundWindow(editor.Window());
  HWND spinner = Control(IDC_MATID_SPIN);
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 0));
  editor.PumpMessages();
  POINT was;
  ASSERT_TRUE(GetCursorPos(&was));
  for (POINT to : {POINT{5, 5}, was}) {
    SetCursorPos(to.x, to.y);
    Sleep(50);
    editor.PumpMessages();
  }
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 0));
  editor.PumpMessages();
  EXPECT_EQ(Block()->GetInt(MaterialID), 8);
}

// The class that the texture button's menu offers in these tests: it makes pattern masks.
class PatternClass : public ClassDesc {
 public:
  int IsPublic() override { return TRUE; }
  void* Create(BOOL) override {
    ++made;
    return new PatternMask(kWidth, kHeight, MaskColor);
  }
  const char* ClassName() override { return "PatternMask"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0xFA4E, 2); }
  const char* Category() override { return ""; }
  int made = 0;
};

int ListPatternClass(void* context, SClass_ID superClass, ClassDesc** classes, int capacity) {
  if (superClass != TEXMAP_CLASS_ID || capacity < 1) return 0;
  classes[0] = static_cast<ClassDesc*>(context);
  return 1;
}

// Clicks a texture button and picks from its menu with the keys that a person would press.
void PickFromMenu(HWND page, int button, std::initializer_list<WPARAM> keys) {
  for (WPARAM key : keys) PostMessageA(page, WM_KEYDOWN, key, 0);
  SendMessageA(GetDlgItem(page, button), BM_CLICK, 0, 0);
}

TEST_F(EditorFixture, ATextureButtonOffersTheHostsClassesAndNone) {
  PatternClass patterns;
  SetClassLister(ListPatternClass, &patterns);
  Open();
  PickFromMenu(Page(), IDC_MASK, {VK_DOWN, VK_RETURN});  // the first class
  editor.PumpMessages();
  EXPECT_EQ(patterns.made, 1);
  ASSERT_NE(tex->subMap[1], nullptr);
  EXPECT_EQ(tex->subMap[1], Block()->GetTexmap(mask));
  EXPECT_EQ(Text(IDC_MASK), "Pattern");
  EXPECT_EQ(Text(IDC_MAP), "None");

  PickFromMenu(Page(), IDC_MASK, {VK_ESCAPE});  // nothing chosen: nothing changes
  editor.PumpMessages();
  EXPECT_NE(tex->subMap[1], nullptr);

  PickFromMenu(Page(), IDC_MASK, {VK_UP, VK_RETURN});  // the last entry, None
  editor.PumpMessages();
  EXPECT_EQ(tex->subMap[1], nullptr);
  EXPECT_EQ(Text(IDC_MASK), "None");
  EXPECT_EQ(patterns.made, 1);
  SetClassLister(nullptr, nullptr);
}

// A user procedure that records what it is told.
class RecordingProc final : public ParamMap2UserDlgProc {
 public:
  explicit RecordingProc(int* deletions) : deletions(deletions) {}
  BOOL DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    messages.push_back(msg);
    if (msg == CC_SPINNER_CHANGE && LOWORD(wParam) == IDC_THRESH_SPIN)
      thresholdsSeen.push_back(map->GetParamBlock()->GetFloat(Threshold));
    return FALSE;
  }
  void DeleteThis() override {
    ++*deletions;
    delete this;
  }
  int* deletions;
  std::vector<UINT> messages;
  std::vector<float> thresholdsSeen;
};

// The least that an editor offers a panel: a window for the pages and a count of changes.
class BareEditor : public IMtlParams {
 public:
  BareEditor() {
    window = CreateWindowExA(0, "STATIC", "bare editor", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400,
                             400, nullptr, nullptr, nullptr, nullptr);
  }
  ~BareEditor() { DestroyWindow(window); }
  HWND AddRollupPage(HINSTANCE inst, const char* dlgTemplate, DLGPROC proc, const char*,
                     LPARAM param, DWORD) override {
    return CreateDialogParamA(inst, dlgTemplate, window, proc, param);
  }
  void DeleteRollupPage(HWND page) override { DestroyWindow(page); }
  TimeValue GetTime() override { return 0; }
  void MtlChanged() override { ++changes; }

  HWND window;
  int changes = 0;
};

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// The module's way: the procedure is installed after CreateParamDlgs has returned.
TEST_F(EditorFixture, AProcedureInstalledAfterTheRollupIsBuiltHearsItsWholeLife) {
  ClassDesc2* cd = OrvantiModule::Get().Desc();
  ParamBlockDesc2* desc = cd->GetParamBlockDescByID(0);
  BareEditor bare;
  IAutoMParamDlg* panel = cd->CreateParamDlgs(bare.window, &bare, tex);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->NumMaps(), 1);
  int deletions = 0;
  auto* proc = new RecordingProc(&deletions);
  desc->SetUserDlgProc(proc);
  Pump();
  ASSERT_FALSE(proc->messages.empty());
  EXPECT_EQ(proc->messages.front(), static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(std::count(proc->messages.begin(), proc->messages.end(), WM_INITDIALOG), 1);

  // The host sets the value first, and tells the editor; the procedure sees it in the block.
  HWND spinner = GetDlgItem(panel->GetMap(0)->GetHWnd(), IDC_THRESH_SPIN);
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 13));
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 13));
  Pump();
  ASSERT_EQ(proc->thresholdsSeen.size(), 1u);
  EXPECT_FLOAT_EQ(proc->thresholdsSeen[0], 0.65f);
  auto change = std::find(proc->messages.begin(), proc->messages.end(), CC_SPINNER_CHANGE);
  EXPECT_NE(std::find(change, proc->messages.end(), CC_SPINNER_BUTTONUP), proc->messages.end())
      << "the release comes after the change";
  EXPECT_EQ(bare.changes, 1);

  // A procedure that replaces it releases the old one; the panel releases the last.
  int laterDeletions = 0;
  desc->SetUserDlgProc(new RecordingProc(&laterDeletions));
  EXPECT_EQ(deletions, 1);
  panel->DeleteThis();
  EXPECT_EQ(laterDeletions, 1) << "the rollup releases its procedure when it goes";
  EXPECT_EQ(desc->UserDlgProc(), nullptr);
}

// Two rollups of one description, the older closed: a procedure installed next belongs to the
// newer, which calls it, and not to the one that went.
TEST_F(EditorFixture, AProcedureInstalledAfterTheOlderRollupClosedBelongsToTheNewer) {
  ClassDesc2* cd = OrvantiModule::Get().Desc();
  ParamBlockDesc2* desc = cd->GetParamBlockDescByID(0);
  OrvantiTex* other = OrvantiModule::Get().NewTexture();
  ASSERT_NE(other, nullptr);
  BareEditor older, newer;
  IAutoMParamDlg* olderPanel = cd->CreateParamDlgs(older.window, &older, tex);
  ASSERT_NE(olderPanel, nullptr);
  int olderDeletions = 0, newerDeletions = 0, laterDeletions = 0;
  desc->SetUserDlgProc(new RecordingProc(&olderDeletions));
  IAutoMParamDlg* newerPanel = cd->CreateParamDlgs(newer.window, &newer, other);
  ASSERT_NE(newerPanel, nullptr);
  desc->SetUserDlgProc(new RecordingProc(&newerDeletions));
  Pump();
  olderPanel->DeleteThis();
  EXPECT_EQ(olderDeletions, 1) << "the older rollup released its own procedure";
  EXPECT_EQ(newerDeletions, 0);

  auto* later = new RecordingProc(&laterDeletions);
  desc->SetUserDlgProc(later);
  EXPECT_EQ(newerDeletions, 1) << "the newer rollup's procedure was replaced there";
  EXPECT_EQ(laterDeletions, 0) << "taken, not released unused";
  EXPECT_EQ(desc->UserDlgProc(), later);
  HWND spinner = GetDlgItem(newerPanel->GetMap(0)->GetHWnd(), IDC_THRESH_SPIN);
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 13));
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 13));
  Pump();
  ASSERT_EQ(later->thresholdsSeen.size(), 1u) << "the newer rollup calls it";
  EXPECT_FLOAT_EQ(later->thresholdsSeen[0], 0.65f);
  EXPECT_FLOAT_EQ(other->paramBlock->GetFloat(Threshold), 0.65f);
  EXPECT_EQ(Block()->GetFloat(Threshold), 0.75f) << "the older rollup's texture is left alone";
  newerPanel->DeleteThis();
  EXPECT_EQ(laterDeletions, 1);
  EXPECT_EQ(desc->UserDlgProc(), nullptr);
  other->DeleteThis();
}

// Two rollups of the texture open at once, in two editors, each texture with a mask of its own:
// B's is A's inverted, so a frame shows whose mask it was built from. Each rollup must keep the
// procedure it was opened with, whatever the other does.
BMM_Color_64 InverseMaskColor(int x, int y) {
  BMM_Color_64 c = MaskColor(x, y);
  return BMM_Color_64{static_cast<WORD>(65535 - c.r), static_cast<WORD>(65535 - c.g),
                      static_cast<WORD>(65535 - c.b), c.a};
}

// An editor that offers no page: the texture's CreateParamDlg makes no rollup.
class RefusingEditor : public BareEditor {
 public:
  HWND AddRollupPage(HINSTANCE, const char*, DLGPROC, const char*, LPARAM, DWORD) override {
    return nullptr;
  }
};

class TwoRollups : public FreshTexture {
 protected:
  void SetUp() override {
    FreshTexture::SetUp();
    a = tex;
    b = OrvantiModule::Get().NewTexture();
    ASSERT_NE(b, nullptr);
    a->SetSubTexmap(1, new PatternMask(kWidth, kHeight, MaskColor));
    b->SetSubTexmap(1, new PatternMask(kWidth, kHeight, InverseMaskColor));
  }
  void TearDown() override {
    editorA.Close();
    editorB.Close();
    if (b) b->DeleteThis();
    FreshTexture::TearDown();
  }

  // Opens `editor` on `texture`, its window beside the other editor's so that neither hides
  // the other's frame from the screen.
  void Open(MaterialEditor& editor, OrvantiTex* texture, int left) {
    Failure error;
    ASSERT_TRUE(editor.Open(texture, &error)) << error.message;
    SetWindowPos(editor.Window(), nullptr, left, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    editor.PumpMessages();
    ASSERT_NE(editor.FirstPage(), nullptr);
  }

  // The threshold spinner dragged 25 pixels down (0.75 to 0.5) and released.
  void DragThreshold(MaterialEditor& editor) {
    HWND spinner = GetDlgItem(editor.FirstPage(), IDC_THRESH_SPIN);
    PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
    PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 28));
    PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, 28));
    editor.PumpMessages();
  }

  Picture8 FrameOf(MaterialEditor& editor) {
    editor.PumpMessages();
    Picture8 image;
    EXPECT_TRUE(CaptureWindow(GetDlgItem(editor.FirstPage(), IDC_PREVIEW), &image));
    return image;
  }

  OrvantiTex* a = nullptr;
  OrvantiTex* b = nullptr;
  MaterialEditor editorA, editorB;
};

TEST_F(TwoRollups, ReleasingASpinnerRebuildsItsOwnTexturesPreview) {
  Open(editorA, a, 20);
  Open(editorB, b, 620);
  DragThreshold(editorA);
  EXPECT_FLOAT_EQ(a->threshold, 0.5f);
  EXPECT_FLOAT_EQ(b->threshold, 0.75f);
  {
    SCOPED_TRACE("A's frame");
    ExpectFrameShowsMask(FrameOf(editorA), MaskColor, 0.5f);
  }
  {
    SCOPED_TRACE("B's frame");
    ExpectFrameShowsMask(FrameOf(editorB), InverseMaskColor, 0.75f);
  }
}

TEST_F(TwoRollups, TheOtherRollupClosedAndItsTextureDeletedLeaveTheFirstWhole) {
  Open(editorA, a, 20);
  Open(editorB, b, 620);
  editorB.Close();
  b->DeleteThis();
  b = nullptr;
  DragThreshold(editorA);
  EXPECT_FLOAT_EQ(a->threshold, 0.5f);
  ExpectFrameShowsMask(FrameOf(editorA), MaskColor, 0.5f);
}

TEST_F(TwoRollups, AProcedureInstalledWhenNoRollupWasMadeServesNone) {
  Open(editorB, b, 620);
  RefusingEditor refusing;
  EXPECT_EQ(a->CreateParamDlg(refusing.window, &refusing), nullptr);
  DragThreshold(editorB);
  EXPECT_FLOAT_EQ(b->threshold, 0.5f);
  ExpectFrameShowsMask(FrameOf(editorB), InverseMaskColor, 0.5f);
}

}  // namespace
