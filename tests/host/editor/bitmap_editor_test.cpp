// The Bitmap in the editor's window: a scene saved before the Bitmap's choices existed opens
// with the choices it was read with and nothing edited.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "material_editor.h"
#include "mtl.h"
#include "open_scene.h"
#include "param_block.h"
#include "scene.h"
#include "scene_file.h"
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
    std::string error;
    ASSERT_TRUE(editor.OpenScene(&opened->scene, &opened->file, checks, &error)) << error;
    editor.PumpMessages();
  }
  IParamBlock2* Block() { return editor.Object()->GetParamBlock(0); }
  int Choice(const char* name) { return Block()->GetInt(IdOf(Block(), name)); }
  void Command(int id) {
    PostMessageA(editor.Window(), WM_COMMAND, id, 0);
    editor.PumpMessages();
  }

  TempFolder scratch;
  std::unique_ptr<OpenedScene> opened;
  MaterialEditor editor;
};

// The old scene's choices are what its load made them, not an edit: shown and rendered in the
// swatch, the scene has no change to save and nothing to undo.
TEST_F(BitmapEditor, AnOldBinarySceneOpensUneditedWithItsChoices) {
  const std::string fixtures = std::string(ORVANTI_SCENE_FIXTURES) + "/old_bitmap/";
  for (const char* name : {"old_bitmap.orv", "checks.png"}) {
    std::string bytes = ReadBytes(fixtures + name);
    ASSERT_FALSE(bytes.empty()) << fixtures << name;
    WriteFile(JoinPath(scratch.Path(), name), bytes);
  }
  Open(JoinPath(scratch.Path(), "old_bitmap.orv"));
  EXPECT_EQ(Choice("colorspace"), kRaw);
  EXPECT_EQ(Choice("filter"), kBilinear);
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.Title().find('*'), std::string::npos) << editor.Title();
  Command(MaterialEditor::kUndo);
  EXPECT_EQ(Choice("colorspace"), kRaw) << "undo took back the load";
  EXPECT_EQ(Choice("filter"), kBilinear) << "undo took back the load";
  EXPECT_FALSE(editor.Modified());
}

}  // namespace
