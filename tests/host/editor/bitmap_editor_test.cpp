// The Bitmap in the editor's window: its choices in drop-down lists that a person picks from,
// told to the document and undone as any edit; and a scene saved before the choices existed
// opens with the choices it was read with and nothing edited.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "material_editor.h"
#include "mtl.h"
#include "open_scene.h"
#include "param_block.h"
#include "scene.h"
#include "scene_file.h"
#include "stdmaps/stdmaps_resource.h"
#include "texmap.h"

namespace {

enum { kAuto, kSrgb, kRaw };
enum { kTrilinear, kAnisotropic, kNearest, kBilinear };

ParamID IdOf(IParamBlock2* block, const char* name) {
  ParamBlockDesc2* desc = block->GetDesc();
  for (int i = 0; i < desc->Count(); ++i)
    if (std::string(desc->GetParamDef(i).internalName) == name) return desc->GetParamDef(i).id;
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}

class BitmapEditor : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.Created()); }
  void TearDown() override { editor.Close(); }

  // Opens the scene at `path` in the editor, showing its texture "checks".
  void Open(const std::string& path) {
    opened.reset(new OpenedScene);
    Failure failure;
    ASSERT_TRUE(opened->Open(path, stderr, &failure, SceneUse::kWriteBack)) << failure.message;
    Texmap* checks = opened->scene.FindTexture("checks");
    ASSERT_NE(checks, nullptr);
    Failure error;
    ASSERT_TRUE(editor.OpenScene(&opened->scene, &opened->file, checks, &error)) << error.message;
    editor.PumpMessages();
  }
  IParamBlock2* Block() { return editor.Object()->GetParamBlock(0); }
  int Choice(const char* name) { return Block()->GetInt(IdOf(Block(), name)); }
  void Command(int id) {
    PostMessageA(editor.Window(), WM_COMMAND, id, 0);
    editor.PumpMessages();
  }

  // The fixture's old scene and its picture, copied into the scratch folder.
  void CopyOldScene() {
    const std::string fixtures = std::string(ORVANTI_SCENE_FIXTURES) + "/old_bitmap/";
    for (const char* name : {"old_bitmap.orv", "checks.png"}) {
      std::string bytes = ReadBytes(fixtures + name);
      ASSERT_FALSE(bytes.empty()) << fixtures << name;
      WriteFile(JoinPath(scratch.Path(), name), bytes);
    }
  }
  HWND List(int id) { return GetDlgItem(editor.FirstPage(), id); }
  std::vector<std::string> Items(HWND list) {
    std::vector<std::string> items;
    for (LRESULT i = 0, n = SendMessageA(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
      char text[64] = "";
      if (SendMessageA(list, CB_GETLBTEXTLEN, i, 0) < LRESULT(sizeof text))
        SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
  std::string Shown(HWND list) {
    LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
    std::vector<std::string> items = Items(list);
    return at >= 0 && at < LRESULT(items.size()) ? items[at] : "(nothing)";
  }
  // Opens the list as a click on it does and clicks the item `word` in the list that drops.
  void Pick(HWND list, const std::string& word) {
    std::vector<std::string> items = Items(list);
    int index = -1;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == word) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << word << " is not listed";
    RECT box;
    GetClientRect(list, &box);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.right / 2, box.bottom / 2));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(box.right / 2, box.bottom / 2));
    editor.PumpMessages();
    ASSERT_TRUE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0)) << "the click drops the list";
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(list, &info));
    RECT item;
    ASSERT_NE(SendMessageA(info.hwndList, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)),
              LB_ERR);
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageA(info.hwndList, WM_MOUSEMOVE, 0, at);
    SendMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(info.hwndList, WM_LBUTTONUP, 0, at);
    editor.PumpMessages();
    EXPECT_FALSE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0)) << "the pick closes the list";
  }

  TempFolder scratch;
  std::unique_ptr<OpenedScene> opened;
  MaterialEditor editor;
};

// What the document tells its listeners.
class Told : public EditorDocument::Listener {
 public:
  void DocumentChanged(EditorDocument::Change change) override { changes.push_back(change); }
  int Count(EditorDocument::Change change) const {
    return static_cast<int>(std::count(changes.begin(), changes.end(), change));
  }
  std::vector<EditorDocument::Change> changes;
};

// Each choice is a drop-down list of its words that shows the block's value; "raw" picked with
// the mouse is set in the block, told to the document as an edit, and undone.
TEST_F(BitmapEditor, AChoicePickedInItsListIsAnEditThatUndoes) {
  CopyOldScene();
  std::string path = JoinPath(scratch.Path(), "scene.json");
  WriteFile(path, R"({"textures": {"checks": {"class": "Bitmap",
                   "params": {"filename": "checks.png", "channel": "G"}}}})");
  Open(path);
  const struct {
    int id;
    const char* param;
    std::vector<std::string> words;
    const char* shown;
  } lists[] = {
      {IDC_COLORSPACE_LIST, "colorspace", {"auto", "sRGB", "raw"}, "auto"},
      {IDC_CHANNEL_LIST, "channel", {"luminance", "R", "G", "B", "A"}, "G"},
      {IDC_FILTER_LIST, "filter", {"trilinear", "anisotropic", "nearest", "bilinear"}, "trilinear"},
      {IDC_WRAP_LIST, "wrap", {"repeat", "clamp", "mirror"}, "repeat"},
  };
  for (const auto& l : lists) {
    HWND list = List(l.id);
    ASSERT_NE(list, nullptr) << l.param;
    EXPECT_EQ(Items(list), l.words) << l.param;
    EXPECT_EQ(Shown(list), l.shown) << l.param;
  }

  Told told;
  editor.Document().AddListener(&told);
  Pick(List(IDC_COLORSPACE_LIST), "raw");
  EXPECT_EQ(Choice("colorspace"), kRaw);
  EXPECT_EQ(Shown(List(IDC_COLORSPACE_LIST)), "raw");
  EXPECT_EQ(told.Count(EditorDocument::kChanging), 1);
  EXPECT_EQ(told.Count(EditorDocument::kEdited), 1) << "told once";
  EXPECT_TRUE(editor.Modified());

  told.changes.clear();
  Command(MaterialEditor::kUndo);
  EXPECT_EQ(Choice("colorspace"), kAuto);
  EXPECT_EQ(Shown(List(IDC_COLORSPACE_LIST)), "auto") << "the list follows the undo";
  EXPECT_EQ(told.Count(EditorDocument::kEdited), 1);
  Command(MaterialEditor::kRedo);
  EXPECT_EQ(Choice("colorspace"), kRaw);
  EXPECT_EQ(Shown(List(IDC_COLORSPACE_LIST)), "raw");
  editor.Document().RemoveListener(&told);
}

// The old scene's choices are what its load made them, not an edit: shown and rendered in the
// swatch, the scene has no change to save and nothing to undo.
TEST_F(BitmapEditor, AnOldBinarySceneOpensUneditedWithItsChoices) {
  CopyOldScene();
  Open(JoinPath(scratch.Path(), "old_bitmap.orv"));
  EXPECT_EQ(Choice("colorspace"), kRaw);
  EXPECT_EQ(Choice("filter"), kBilinear);
  EXPECT_EQ(Shown(List(IDC_COLORSPACE_LIST)), "raw");
  EXPECT_EQ(Shown(List(IDC_FILTER_LIST)), "bilinear");
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.Title().find('*'), std::string::npos) << editor.Title();
  Command(MaterialEditor::kUndo);
  EXPECT_EQ(Choice("colorspace"), kRaw) << "undo took back the load";
  EXPECT_EQ(Choice("filter"), kBilinear) << "undo took back the load";
  EXPECT_FALSE(editor.Modified());
}

}  // namespace
