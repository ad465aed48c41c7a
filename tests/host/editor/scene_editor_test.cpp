// The editor on a scene file, through its window: edits made at the controls, saved with the
// File menu's command and read back from the file; frames, animate mode and keys; the list of
// the scene's objects; and the question on closing with unsaved changes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "animate_mode.h"
#include "class_directory.h"
#include "custom_controls.h"
#include "material_editor.h"
#include "fixtures/control_input.h"
#include "fixtures/modal_dialog.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "mtl.h"
#include "open_scene.h"
#include "param_block.h"
#include "resource.h"
#include "scene.h"
#include "scene_file.h"
#include "json_params.h"
#include "texmap.h"
#include "texture/orvanti_param_block.h"
#include "utf8.h"
#include "window_capture.h"

namespace {

// Spacing, number spelling and key order that a writer of its own would not keep.
const char kScene[] = R"({
  "frames": {"start": 0, "end": 5},
  "textures": {
    "pattern": {"class": "Checker", "params": {"tiling": 8,  "color1": [0.030, 7e-2, 0.25]}},
    "regions": {"class": "Noise",
                "params": {"size": 0.350, "seed": 7}},
    "tagger": {"class": "Orvanti",
               "params": {"mask": "regions", "map": "pattern", "Threshold": 0.58, "MaterialID": 5}}
  },
  "materials": {"painted": {"class": "Standard", "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "sphere", "material": "painted"}]
}
)";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class SceneEditor : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    path = JoinPath(scratch.Path(), "scene.json");
    WriteFile(path, kScene);
    Open();
  }

  void TearDown() override {
    editor.Close();
    OfferClassesToPanels(nullptr);
    SetAnimateMode(FALSE);
  }

  void Open() {
    opened.reset(new OpenedScene);
    Failure failure;
    ASSERT_TRUE(opened->Open(path, stderr, &failure, SceneUse::kWriteBack)) << failure.message;
    OfferClassesToPanels(&opened->directory);
    Failure error;
    ASSERT_TRUE(editor.OpenScene(&opened->scene, &opened->file, opened->scene.FindTexture("tagger"),
                                 &error))
        << error.message;
    editor.PumpMessages();
  }

  HWND Page() { return editor.FirstPage(); }
  HWND Own(int id) { return GetDlgItem(editor.Window(), id); }
  void Type(HWND field, const char* text) {
    TypeInto(field, text);
    editor.PumpMessages();
  }
  void Command(int id) {
    PostMessageA(editor.Window(), WM_COMMAND, id, 0);
    editor.PumpMessages();
  }
  void ClickAnimate() {
    SendMessageA(Own(MaterialEditor::kAnimate), BM_CLICK, 0, 0);
    editor.PumpMessages();
  }

  // The saved file read by a fresh host, and the tagger's threshold there at frame f.
  float SavedThreshold(int frame, int* keys = nullptr) {
    OpenedScene again;
    Failure failure;
    EXPECT_TRUE(again.Open(path, stderr, &failure)) << failure.message;
    Texmap* tagger = again.scene.FindTexture("tagger");
    if (!tagger) return -1;
    IParamBlock2* block = tagger->GetParamBlock(0);
    if (keys) *keys = block->NumKeys(Threshold);
    return block->GetFloat(Threshold, FrameTime(frame));
  }

  TempFolder scratch;
  std::string path;
  std::unique_ptr<OpenedScene> opened;
  MaterialEditor editor;
};

TEST_F(SceneEditor, SavingAnUneditedSceneWritesTheSameBytes) {
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.Title().find('*'), std::string::npos) << editor.Title();
  Command(MaterialEditor::kSave);
  EXPECT_EQ(ReadBytes(path), kScene);
}

TEST_F(SceneEditor, ASpinnerChangeIsSavedAndAllElseKeepsItsText) {
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  EXPECT_TRUE(editor.Modified());
  EXPECT_NE(editor.Title().find("scene.json *"), std::string::npos) << editor.Title();
  Command(MaterialEditor::kSave);
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.Title().find('*'), std::string::npos) << editor.Title();
  EXPECT_EQ(ReadBytes(path), Replaced(kScene, "\"Threshold\": 0.58", "\"Threshold\": 0.25"));
  EXPECT_EQ(SavedThreshold(0), 0.25f);
}

TEST_F(SceneEditor, AKeySetAtFrame3WithAnimateOnIsInTheFile) {
  Type(Own(MaterialEditor::kFrameEdit), "3");
  EXPECT_EQ(editor.Frame(), 3);
  EXPECT_EQ(SendMessageA(Own(MaterialEditor::kFrameSlider), TBM_GETPOS, 0, 0), 3);
  ClickAnimate();
  ASSERT_TRUE(AnimateMode());
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.2");
  EXPECT_EQ(editor.KeyFrames(), (std::vector<int>{0, 3}));
  // Each key's mark is drawn under the slider's thumb as it stands at the key's frame.
  std::vector<RECT> marks = editor.KeyMarks();
  ASSERT_EQ(marks.size(), 2u);
  Picture8 window;
  for (int key = 0; key < 2; ++key) {
    Type(Own(MaterialEditor::kFrameEdit), key == 0 ? "0" : "3");
    ASSERT_TRUE(CaptureWindow(editor.Window(), &window));
    const RECT& mark = marks[key];
    const uint8_t* p = window.At((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2);
    EXPECT_EQ(RGB(p[0], p[1], p[2]), MaterialEditor::kKeyMarkColour) << "mark " << key;
    RECT thumb;
    SendMessageA(Own(MaterialEditor::kFrameSlider), TBM_GETTHUMBRECT, 0,
                 reinterpret_cast<LPARAM>(&thumb));
    POINT centre = {(thumb.left + thumb.right) / 2, thumb.bottom};
    MapWindowPoints(Own(MaterialEditor::kFrameSlider), editor.Window(), &centre, 1);
    EXPECT_NEAR((mark.left + mark.right) / 2, centre.x, 1) << "mark " << key;
  }
  Command(MaterialEditor::kSave);
  EXPECT_EQ(ReadBytes(path), Replaced(kScene, "\"Threshold\": 0.58",
                                      "\"Threshold\": {\"keys\": [[0, 0.58], [3, 0.2]]}"));
  int keys = 0;
  EXPECT_EQ(SavedThreshold(3, &keys), 0.2f);
  EXPECT_EQ(SavedThreshold(0), 0.58f);
  EXPECT_EQ(keys, 2);
}

TEST_F(SceneEditor, WithoutAnimateAKeyedValueChangesOnlyAtItsKeys) {
  Type(Own(MaterialEditor::kFrameEdit), "3");
  ClickAnimate();
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.2");
  ClickAnimate();
  ASSERT_FALSE(AnimateMode());
  IParamBlock2* block = editor.Object()->GetParamBlock(0);

  // Frame 2 has no key: refused, and the window says why.
  Type(Own(MaterialEditor::kFrameEdit), "2");
  float before = block->GetFloat(Threshold, FrameTime(2));
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.9");
  EXPECT_EQ(block->GetFloat(Threshold, FrameTime(2)), before);
  EXPECT_EQ(block->NumKeys(Threshold), 2);
  EXPECT_NE(editor.Status().find("needs Animate"), std::string::npos) << editor.Status();
  EXPECT_EQ(WindowText(Own(MaterialEditor::kStatus)), editor.Status());
  char shown[32];
  FormatSpinnerValue(before, FALSE, shown, sizeof shown);
  EXPECT_EQ(WindowText(GetDlgItem(Page(), IDC_THRESH_EDIT)), shown);

  // Frame 3 has one: it changes.
  Type(Own(MaterialEditor::kFrameEdit), "3");
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.3");
  EXPECT_EQ(block->GetFloat(Threshold, FrameTime(3)), 0.3f);
  EXPECT_EQ(block->NumKeys(Threshold), 2);
  EXPECT_EQ(editor.Status(), "");
}

TEST_F(SceneEditor, UndoAndRedoTakeBackEditsKeysIncluded) {
  IParamBlock2* block = editor.Object()->GetParamBlock(0);
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  Type(Own(MaterialEditor::kFrameEdit), "3");
  ClickAnimate();
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.2");
  ClickAnimate();
  // A drag is one edit, however many values it passes through.
  HWND spinner = GetDlgItem(Page(), IDC_THRESH_SPIN);
  PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  for (int y : {1, -1, -3}) PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, y));
  PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, -3));
  editor.PumpMessages();
  ASSERT_GT(block->GetFloat(Threshold, FrameTime(3)), 0.2f) << "the drag raised the key";

  struct Step {
    int command;
    int keys;
    float at0, at3;
  };
  const Step steps[] = {
      {MaterialEditor::kUndo, 2, 0.25f, 0.2f},   // the drag
      {MaterialEditor::kUndo, 0, 0.25f, 0.25f},  // the key at frame 3
      {MaterialEditor::kUndo, 0, 0.58f, 0.58f},  // the first edit
      {MaterialEditor::kUndo, 0, 0.58f, 0.58f},  // nothing left
      {MaterialEditor::kRedo, 0, 0.25f, 0.25f},
      {MaterialEditor::kRedo, 2, 0.25f, 0.2f},
  };
  for (const Step& step : steps) {
    Command(step.command);
    block = editor.Object()->GetParamBlock(0);
    EXPECT_EQ(block->NumKeys(Threshold), step.keys);
    EXPECT_EQ(block->GetFloat(Threshold, 0), step.at0);
    EXPECT_EQ(block->GetFloat(Threshold, FrameTime(3)), step.at3);
    char shown[32];
    FormatSpinnerValue(step.at3, FALSE, shown, sizeof shown);
    EXPECT_EQ(WindowText(GetDlgItem(Page(), IDC_THRESH_EDIT)), shown) << "the field at frame 3";
  }
  Command(MaterialEditor::kSave);
  EXPECT_EQ(ReadBytes(path), Replaced(kScene, "\"Threshold\": 0.58",
                                      "\"Threshold\": {\"keys\": [[0, 0.25], [3, 0.2]]}"));
}

// Each press of a spinner is one edit, from the press to the release: a click on the threshold
// at frame 0, another that keys it at frame 3, a drag there and a drag of the material ID are
// four edits, undone one at a time.
TEST_F(SceneEditor, EachPressOfASpinnerIsOneEdit) {
  auto press = [this](int id, int fromY, int toY) {
    HWND spinner = GetDlgItem(Page(), id);
    PostMessageA(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, fromY));
    if (toY != fromY) PostMessageA(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, toY));
    PostMessageA(spinner, WM_LBUTTONUP, 0, MAKELPARAM(4, toY));
    editor.PumpMessages();
  };
  press(IDC_THRESH_SPIN, 1, 1);  // a click on the upper arrow: 0.58 to 0.59
  Type(Own(MaterialEditor::kFrameEdit), "3");
  ClickAnimate();
  press(IDC_THRESH_SPIN, 1, 1);  // 0.60, keyed at frame 3, the key at 0 keeping 0.59
  ClickAnimate();
  press(IDC_THRESH_SPIN, 3, -2);  // dragged 5 pixels up: the key at frame 3 to 0.65
  press(IDC_MATID_SPIN, 3, 1);    // the material ID dragged 2 up, from 5 to 7

  struct Step {
    int command;
    int keys;
    float at0, at3;
    int materialId;
  };
  const Step steps[] = {
      {0, 2, 0.59f, 0.65f, 7},                     // as the presses left it
      {MaterialEditor::kUndo, 2, 0.59f, 0.65f, 5},  // the material ID's drag
      {MaterialEditor::kUndo, 2, 0.59f, 0.60f, 5},  // the threshold's drag
      {MaterialEditor::kUndo, 0, 0.59f, 0.59f, 5},  // the click that keyed frame 3, alone
      {MaterialEditor::kUndo, 0, 0.58f, 0.58f, 5},  // the first click
      {MaterialEditor::kUndo, 0, 0.58f, 0.58f, 5},  // nothing left
      {MaterialEditor::kRedo, 0, 0.59f, 0.59f, 5},
      {MaterialEditor::kRedo, 2, 0.59f, 0.60f, 5},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    if (step.command) Command(step.command);
    IParamBlock2* block = editor.Object()->GetParamBlock(0);
    EXPECT_EQ(block->NumKeys(Threshold), step.keys);
    EXPECT_FLOAT_EQ(block->GetFloat(Threshold, 0), step.at0);
    EXPECT_FLOAT_EQ(block->GetFloat(Threshold, FrameTime(3)), step.at3);
    EXPECT_EQ(block->GetInt(MaterialID, 0), step.materialId);
  }
}

// A new edit after an undo takes the place of what was undone: nothing is left to redo.
TEST_F(SceneEditor, ANewEditAfterAnUndoLeavesNothingToRedo) {
  // An undo shows the object again, with a new rollup: the field is found anew each time.
  auto field = [this] { return GetDlgItem(Page(), IDC_THRESH_EDIT); };
  Type(field(), "0.25");
  Type(field(), "0.3");
  Command(MaterialEditor::kUndo);
  Type(field(), "0.4");
  Command(MaterialEditor::kRedo);
  EXPECT_EQ(editor.Object()->GetParamBlock(0)->GetFloat(Threshold), 0.4f)
      << "the undone 0.3 came back";
  EXPECT_EQ(WindowText(field()), "0.4");
  const float undone[] = {0.25f, 0.58f, 0.58f};
  for (float value : undone) {
    Command(MaterialEditor::kUndo);
    EXPECT_EQ(editor.Object()->GetParamBlock(0)->GetFloat(Threshold), value);
  }
}

// An undo shows the object whose edit it takes back.
TEST_F(SceneEditor, UndoShowsTheObjectItChanges) {
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  editor.Show(opened->scene.FindTexture("pattern"));
  Command(MaterialEditor::kUndo);
  Texmap* tagger = opened->scene.FindTexture("tagger");
  EXPECT_EQ(editor.Object(), tagger);
  EXPECT_EQ(tagger->GetParamBlock(0)->GetFloat(Threshold), 0.58f);
  EXPECT_EQ(WindowText(GetDlgItem(Page(), IDC_THRESH_EDIT)), "0.58");
}

// Ctrl+Z and Ctrl+Y as the window's message loop gets them, the Ctrl key held in this thread's
// keyboard state (the display's real keyboard is shared with every other test).
TEST_F(SceneEditor, TheKeysUndoAndRedo) {
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  auto press = [this](BYTE key) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    PostMessageA(GetDlgItem(Page(), IDC_THRESH_EDIT), WM_KEYDOWN, key, 1);
    editor.PumpMessages();
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
    return editor.Object()->GetParamBlock(0)->GetFloat(Threshold, 0);
  };
  EXPECT_EQ(press('Z'), 0.58f);
  EXPECT_EQ(press('Y'), 0.25f);
  EXPECT_EQ(press('S'), 0.25f);
  EXPECT_FALSE(editor.Modified()) << "Ctrl+S saved";
}

TEST_F(SceneEditor, TheListShowsEveryTextureAndMaterialByItsSceneName) {
  HWND list = Own(MaterialEditor::kObjectList);
  ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2) << "the tagger is shown";
  EXPECT_EQ(WindowText(GetDlgItem(Page(), IDC_MAP)), "pattern");
  EXPECT_EQ(WindowText(GetDlgItem(Page(), IDC_MASK)), "regions");

  SendMessageA(list, CB_SETCURSEL, 3, 0);
  SendMessageA(editor.Window(), WM_COMMAND,
               MAKEWPARAM(MaterialEditor::kObjectList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  editor.PumpMessages();
  EXPECT_EQ(editor.Object(), opened->scene.FindMaterial("painted"));
  EXPECT_NE(editor.Title().find("painted"), std::string::npos) << editor.Title();
  ASSERT_NE(Page(), nullptr);
}

// Save As into another folder: the file there is the scene with the change, it becomes the
// scene's file, and the title names it. (host save, with the same writer, shows the image paths
// that follow the folder.) The system's file dialog that the menu opens is left out: under Wine
// it leaves threads of the shell running after it closes.
TEST_F(SceneEditor, SaveAsWritesAnotherFileThatBecomesTheScenesFile) {
  std::string folder = JoinPath(scratch.Path(), "elsewhere");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  std::string other = JoinPath(folder, "copy.json");
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  Failure error;
  ASSERT_TRUE(editor.SaveAs(other, &error)) << error.message;
  EXPECT_EQ(ReadBytes(other), Replaced(kScene, "\"Threshold\": 0.58", "\"Threshold\": 0.25"));
  EXPECT_EQ(opened->file.Path(), other);
  EXPECT_NE(editor.Title().find("copy.json - tagger"), std::string::npos) << editor.Title();
  EXPECT_EQ(ReadBytes(path), kScene) << "the first file as it was";
  DeleteFileA(other.c_str());
  RemoveDirectoryA(folder.c_str());
}

// A save that cannot be written says why, in the window too, and leaves the file as it was.
TEST_F(SceneEditor, AFailedSaveSaysWhyAndKeepsTheChanges) {
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  std::string nowhere = JoinPath(JoinPath(scratch.Path(), "missing"), "scene.json");
  Failure error;
  EXPECT_FALSE(editor.SaveAs(nowhere, &error));
  EXPECT_EQ(error.message.find(nowhere), 0u) << error.message;
  EXPECT_EQ(WindowText(Own(MaterialEditor::kStatus)), error.message);
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(opened->file.Path(), path);
  EXPECT_EQ(ReadBytes(path), kScene);
}

// Save over the scene's own file marked read-only refuses, as editors do, and says so: the file
// keeps its bytes and its mark (root, which the tests run as, could replace it), the changes
// stay unsaved.
TEST_F(SceneEditor, SaveLeavesAFileMarkedReadOnlyAsItIs) {
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  // What the menu's Save does, without the message box it then shows.
  Failure error;
  EXPECT_FALSE(editor.Save(&error));
  EXPECT_EQ(path + ": the file is marked read-only; it is left as it is", error.message);
  EXPECT_EQ(ExitCode::kEnvironmentFailed, error.code) << "the save's own code, kept";
  EXPECT_EQ(WindowText(Own(MaterialEditor::kStatus)), error.message);
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(ReadBytes(path), kScene);
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The status line shows its whole message, over as many lines as it needs at its width: the
// lines a message needs are measured here with the system's own word wrap, in the status's font,
// and the last of them must be drawn, with the rollup below it rather than over it.
TEST_F(SceneEditor, TheStatusShowsItsWholeMessage) {
  auto check = [this](const char* what) {
    SCOPED_TRACE(what);
    HWND status = Own(MaterialEditor::kStatus);
    EXPECT_EQ(WindowText(status), editor.Status().substr(0, 255));
    RECT box;
    GetWindowRect(status, &box);
    MapWindowPoints(nullptr, editor.Window(), reinterpret_cast<POINT*>(&box), 2);
    HDC dc = GetDC(status);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(status, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    std::wstring text = Widen(editor.Status());
    RECT needed = {0, 0, box.right - box.left, 0};
    DrawTextW(dc, text.c_str(), -1, &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(status, dc);
    int lines = needed.bottom / metrics.tmHeight;
    ASSERT_GE(lines, 2) << "a message that needs more than one line";
    EXPECT_GE(box.bottom - box.top, lines * metrics.tmHeight) << "room for " << lines << " lines";
    RECT page;
    GetWindowRect(Page(), &page);
    MapWindowPoints(nullptr, editor.Window(), reinterpret_cast<POINT*>(&page), 2);
    EXPECT_GE(page.top, box.bottom) << "the rollup starts below the status";

    // Ink in the band of the last line: the message is drawn to its end, not cut off.
    Picture8 window;
    ASSERT_TRUE(CaptureWindow(editor.Window(), &window));
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    int top = box.top + (lines - 1) * metrics.tmHeight, ink = 0;
    for (int y = top; y < top + metrics.tmHeight && y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        const uint8_t* p = window.At(x, y);
        ink += RGB(p[0], p[1], p[2]) != face;
      }
    EXPECT_GT(ink, 0) << "nothing drawn on line " << lines;
  };

  // Refused at a frame without a key.
  Type(Own(MaterialEditor::kFrameEdit), "3");
  ClickAnimate();
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.2");
  ClickAnimate();
  Type(Own(MaterialEditor::kFrameEdit), "2");
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.9");
  ASSERT_NE(editor.Status().find("needs Animate"), std::string::npos) << editor.Status();
  check("the change refused");

  // A save into a folder that is not there: the message holds a long path without a blank.
  std::string nowhere = scratch.Path();
  for (int i = 0; i < 4; ++i) nowhere = JoinPath(nowhere, "a_folder_that_is_not_there");
  Failure error;
  ASSERT_FALSE(editor.SaveAs(JoinPath(nowhere, "scene.json"), &error));
  ASSERT_EQ(editor.Status(), error.message);
  check("the save failed");

  // A short message again: the status is one line and the rollup moves back up.
  RECT page;
  GetWindowRect(Page(), &page);
  Type(Own(MaterialEditor::kFrameEdit), "3");
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.3");
  EXPECT_EQ(editor.Status(), "");
  RECT now;
  GetWindowRect(Page(), &now);
  EXPECT_LT(now.top, page.top);
}

// A binary scene file is written back as binary, with the change.
TEST_F(SceneEditor, ABinarySceneIsSavedAsBinary) {
  std::string binary = JoinPath(scratch.Path(), "scene.orv");
  Failure error;
  ASSERT_TRUE(editor.SaveAs(binary, &error)) << error.message;
  editor.Close();
  path = binary;
  Open();
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  Command(MaterialEditor::kSave);
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(ReadBytes(binary).compare(0, 8, "ORVSCENE"), 0);
  EXPECT_EQ(SavedThreshold(0), 0.25f);
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Opening and closing the editor, and switching what it shows, leaves no window behind.
TEST_F(SceneEditor, TwentyRoundsLeaveNoWindowBehind) {
  auto windows = [] {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
  };
  editor.Close();
  editor.PumpMessages();
  int before = windows();
  for (int round = 0; round < 20; ++round) {
    Failure error;
    ASSERT_TRUE(editor.OpenScene(&opened->scene, &opened->file, opened->scene.FindTexture("tagger"), &error));
    editor.Show(opened->scene.FindMaterial("painted"));
    editor.Show(opened->scene.FindTexture("regions"));
    editor.PumpMessages();
    editor.Close();
    editor.PumpMessages();
    ASSERT_EQ(windows(), before) << "round " << round;
  }
}

TEST_F(SceneEditor, ClosingWithUnsavedChangesAsks) {
  Type(GetDlgItem(Page(), IDC_THRESH_EDIT), "0.25");
  std::string question;
  {
    ModalDialogHand cancel([&question](HWND box) {
      question = MessageBoxText(box);
      PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageA(editor.Window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(cancel.Finish());
  }
  EXPECT_EQ(question, "Save the changes to scene.json?");
  ASSERT_TRUE(IsWindow(editor.Window())) << "cancelled: the window stays";
  {
    ModalDialogHand yes([](HWND box) { PostMessageA(box, WM_COMMAND, IDYES, 0); });
    SendMessageA(editor.Window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(yes.Finish());
  }
  EXPECT_EQ(editor.Window(), nullptr) << "saved and closed";
  EXPECT_EQ(SavedThreshold(0), 0.25f);
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop would end";
}

}  // namespace
