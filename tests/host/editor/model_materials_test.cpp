// The editor on a scene that places a model, through its window: the list names the model's
// materials beside the scene's, each marked as replaced by the scene's material of its name or
// as the Standard made for it; an edited Standard is saved as a scene material of its name,
// which the saved scene then renders with.
#include <gtest/gtest.h>

#include <windows.h>

#include <stb_image_write.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "class_directory.h"
#include "custom_controls.h"
#include "fixtures/control_input.h"
#include "host/assets/gltf_fixture.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "json_params.h"
#include "material_editor.h"
#include "model_placement.h"
#include "mtl.h"
#include "open_scene.h"
#include "param_block.h"
#include "renderer.h"
#include "scene.h"
#include "scene_file.h"
#include "stdmaps/stdmaps_resource.h"
#include "texmap.h"
#include "utf8.h"

namespace {

// How the model gives the body's base colour picture.
enum class BodyPicture { kNone, kBeside, kEmbedded };

// A picture of 2 x 2 pixels, rows from the top: red, green / blue, white, as PNG.
std::string FourColourPng() {
  const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::string png;
  stbi_write_png_to_func(
      [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
      },
      &png, 2, 2, 3, pixels, 6);
  return png;
}

// Two quads side by side facing +z: "body" on the left (x -1..0), "rust_paint" on the right;
// the body's picture, if any, over its whole quad.
void WriteTwoMaterialModel(const std::string& folder, BodyPicture picture) {
  GltfFixture gltf;
  for (float left : {-1.0f, 0.0f}) {
    float right = left + 1;
    gltf.Floats({left, -1, 0, right, -1, 0, right, 1, 0, left, 1, 0}, 3);
    gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
  }
  int uvs = gltf.Floats({0, 1, 1, 1, 1, 0, 0, 0}, 2);
  int indices = gltf.Indices({0, 1, 2, 0, 2, 3}, 5121);
  nlohmann::json body = {{"baseColorFactor", {0.2, 0.4, 0.6, 1}}};
  std::string png = FourColourPng();
  if (picture == BodyPicture::kBeside) {
    WriteFile(JoinPath(folder, "corners.png"), png);
    gltf.document["images"] = {{{"uri", "corners.png"}}};
  } else if (picture == BodyPicture::kEmbedded) {
    int view = gltf.View(png.data(), png.size());
    gltf.document["images"] = {{{"bufferView", view}, {"mimeType", "image/png"}}};
  }
  if (picture != BodyPicture::kNone) {
    gltf.document["textures"] = {{{"source", 0}}};
    body["baseColorTexture"] = {{"index", 0}};
  }
  gltf.document["materials"] = {
      {{"name", "body"}, {"pbrMetallicRoughness", body}},
      {{"name", "rust_paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}}};
  gltf.Mesh("left", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", uvs}}, indices, 0);
  gltf.Mesh("right", {{"POSITION", 2}, {"NORMAL", 3}}, indices, 1);
  gltf.document["scenes"] = {{{"nodes", {0, 1}}}};
  gltf.Node({{"name", "left"}, {"mesh", 0}});
  gltf.Node({{"name", "right"}, {"mesh", 1}});
  GltfFixture::Write(JoinPath(folder, "part.glb"), gltf.Glb());
}

// As examples/asset.json has it: the scene's rust_paint, an Orvanti texture over a checker,
// replaces the model's material of that name; the model's body has no scene material.
const char kScene[] = R"({
  "image": {"width": 16, "height": 8, "samples": 1},
  "camera": {"position": [0, 0, 2.2], "target": [0, 0, 0], "fov": 60},
  "lights": [{"position": [0, 0, 3], "intensity": 1}],
  "textures": {
    "paint": {"class": "Checker", "params": {"tiling": 4}},
    "tagger": {"class": "Orvanti", "params": {"map": "paint", "MaterialID": 5}}
  },
  "materials": {"rust_paint": {"class": "Standard", "params": {"diffuseMap": "tagger"}}},
  "objects": [{"name": "part", "shape": "mesh", "file": "part.glb"}]
}
)";

std::vector<std::string> ListedLabels(HWND list) {
  std::vector<std::string> labels;
  LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(SendMessageW(list, CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(text.size() - 1);
    labels.push_back(Narrow(text));
  }
  return labels;
}

float SpecularLevel(MtlBase* material) {
  ParamHandle param = FindParam(material, "specularLevel");
  EXPECT_TRUE(param.block);
  return param.block ? param.block->GetFloat(param.def->id, 0) : -1;
}

Image Render(Scene& scene) {
  RenderOptions options;
  options.threads = 1;
  return RenderFrame(scene, 0, options).beauty;
}

class ModelMaterials : public testing::TestWithParam<BodyPicture> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    WriteTwoMaterialModel(scratch.Path(), GetParam());
    path = JoinPath(scratch.Path(), "scene.json");
    WriteFile(path, kScene);
    opened.reset(new OpenedScene);
    Failure failure;
    ASSERT_TRUE(opened->Open(path, stderr, &failure, SceneUse::kWriteBack)) << failure.message;
    ASSERT_EQ(1u, opened->scene.models.size());
    OfferClassesToPanels(&opened->directory);
    Failure error;
    ASSERT_TRUE(editor.OpenScene(&opened->scene, &opened->file, opened->scene.FindTexture("tagger"),
                                 &error))
        << error.message;
    editor.PumpMessages();
  }

  void TearDown() override {
    editor.Close();
    OfferClassesToPanels(nullptr);
  }

  HWND List() { return GetDlgItem(editor.Window(), MaterialEditor::kObjectList); }
  // Chooses the list's entry `label` as a person does.
  void Choose(const std::string& label) {
    std::vector<std::string> labels = ListedLabels(List());
    auto at = std::find(labels.begin(), labels.end(), label);
    ASSERT_NE(at, labels.end()) << label;
    SendMessageA(List(), CB_SETCURSEL, at - labels.begin(), 0);
    SendMessageA(editor.Window(), WM_COMMAND, MAKEWPARAM(MaterialEditor::kObjectList, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(List()));
    editor.PumpMessages();
  }
  Mtl* MadeBody() { return opened->scene.models[0]->materials[0]; }

  TempFolder scratch;
  std::string path;
  std::unique_ptr<OpenedScene> opened;
  MaterialEditor editor;
};

TEST_P(ModelMaterials, TheListNamesTheModelsMaterialsBesideTheScenes) {
  EXPECT_EQ(ListedLabels(List()),
            (std::vector<std::string>{"Texture: paint", "Texture: tagger", "Material: rust_paint",
                                      "part.glb: Material: body (a Standard made for it)",
                                      "part.glb: Material: rust_paint (replaced by the scene's)"}));
  ASSERT_NE(MadeBody(), nullptr);
  EXPECT_EQ(opened->scene.models[0]->materials[1], nullptr) << "rust_paint is the scene's";

  // The made Standard is shown and inspected as any material is.
  Choose("part.glb: Material: body (a Standard made for it)");
  EXPECT_EQ(editor.Object(), MadeBody());
  EXPECT_NE(editor.Title().find("body"), std::string::npos) << editor.Title();
  ASSERT_NE(editor.FirstPage(), nullptr);
  char shown[32];
  FormatSpinnerValue(0.2f, FALSE, shown, sizeof shown);
  EXPECT_EQ(WindowText(GetDlgItem(editor.FirstPage(), IDC_SPECULAR_EDIT)), shown);

  // The replaced one shows the scene material that takes its place.
  Choose("part.glb: Material: rust_paint (replaced by the scene's)");
  EXPECT_EQ(editor.Object(), opened->scene.FindMaterial("rust_paint"));

  // Looking is no edit: the file is saved as it was, with no material added.
  PostMessageA(editor.Window(), WM_COMMAND, MaterialEditor::kSave, 0);
  editor.PumpMessages();
  EXPECT_EQ(ReadBytes(path), kScene);
}

TEST_P(ModelMaterials, AnEditedStandardIsSavedAsASceneMaterialThatTheSavedSceneRendersWith) {
  Image unedited = Render(opened->scene);
  Choose("part.glb: Material: body (a Standard made for it)");
  TypeInto(GetDlgItem(editor.FirstPage(), IDC_SPECULAR_EDIT), "1");
  editor.PumpMessages();
  ASSERT_EQ(SpecularLevel(MadeBody()), 1.0f);
  EXPECT_TRUE(editor.Modified());
  // The edit shows in the render at once, before any save.
  Image edited = Render(opened->scene);

  PostMessageA(editor.Window(), WM_COMMAND, MaterialEditor::kSave, 0);
  editor.PumpMessages();
  EXPECT_FALSE(editor.Modified()) << editor.Status();
  EXPECT_EQ(opened->scene.FindMaterial("body"), MadeBody());
  // The list now has the scene's body, which replaces the model's.
  std::vector<std::string> labels = ListedLabels(List());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Material: body"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(),
                      "part.glb: Material: body (replaced by the scene's)"),
            labels.end());

  // A fresh host reads the saved scene: body is a scene material of the edited values, and
  // the model makes no Standard for it.
  OpenedScene again;
  Failure failure;
  ASSERT_TRUE(again.Open(path, stderr, &failure)) << failure.message;
  Mtl* body = again.scene.FindMaterial("body");
  ASSERT_NE(body, nullptr) << ReadBytes(path);
  EXPECT_EQ(SpecularLevel(body), 1.0f);
  ParamHandle diffuse = FindParam(body, "diffuse");
  ASSERT_TRUE(diffuse.block);
  AColor colour;
  Interval valid = FOREVER;
  diffuse.block->GetValue(diffuse.def->id, 0, colour, valid);
  EXPECT_EQ(colour, AColor(0.2f, 0.4f, 0.6f, 1));
  ASSERT_EQ(1u, again.scene.models.size());
  EXPECT_EQ(again.scene.models[0]->materials[0], nullptr);

  // It renders as the edited Standard did, pixel for pixel, and not as the unedited one.
  Image saved = Render(again.scene);
  ASSERT_EQ(saved.width, edited.width);
  int changed = 0;
  for (int y = 0; y < saved.height; ++y)
    for (int x = 0; x < saved.width; ++x) {
      EXPECT_EQ(saved.At(x, y), edited.At(x, y)) << "pixel " << x << ", " << y;
      changed += !(edited.At(x, y) == unedited.At(x, y));
    }
  EXPECT_GT(changed, 0) << "the highlight of the edit shows on the body";
  for (int y = 0; y < saved.height; ++y)
    EXPECT_EQ(edited.At(12, y), unedited.At(12, y)) << "rust_paint's side, row " << y;
}

// Two model files whose materials share the name "body": each has a Standard made for it, and
// one scene material of that name would replace both. With both edited the save is refused,
// the file and the scene's materials as they were; with one, its Standard is saved and replaces
// the other's too, as any scene material of that name would.
TEST(ModelMaterialsOfOneName, TwoEditedStandardsOfOneNameAreNotSaved) {
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  WriteTwoMaterialModel(scratch.Path(), BodyPicture::kNone);
  WriteFile(JoinPath(scratch.Path(), "copy.glb"), ReadBytes(JoinPath(scratch.Path(), "part.glb")));
  std::string path = JoinPath(scratch.Path(), "scene.json");
  std::string text = kScene;
  std::string objects = R"({"name": "part", "shape": "mesh", "file": "part.glb"})";
  text.replace(text.find(objects), objects.size(),
               objects + R"(, {"name": "copy", "shape": "mesh", "file": "copy.glb"})");
  WriteFile(path, text);
  for (bool both : {true, false}) {
    OpenedScene opened;
    Failure failure;
    ASSERT_TRUE(opened.Open(path, stderr, &failure, SceneUse::kWriteBack)) << failure.message;
    ASSERT_EQ(2u, opened.scene.models.size());
    OfferClassesToPanels(&opened.directory);
    MaterialEditor editor;
    Failure error;
    ASSERT_TRUE(
        editor.OpenScene(&opened.scene, &opened.file, opened.scene.FindTexture("tagger"), &error))
        << error.message;
    editor.PumpMessages();
    for (int m = 0; m < (both ? 2 : 1); ++m) {
      editor.Show(opened.scene.models[m]->materials[0]);
      editor.PumpMessages();
      TypeInto(GetDlgItem(editor.FirstPage(), IDC_SPECULAR_EDIT), "1");
      editor.PumpMessages();
    }
    // The File menu would show a refusal in a message box as well: Save says it alone.
    Failure saveError;
    EXPECT_EQ(editor.Save(&saveError), !both) << saveError.message;
    editor.PumpMessages();
    if (both) {
      EXPECT_TRUE(editor.Modified());
      EXPECT_EQ(editor.Status(), saveError.message);
      EXPECT_EQ(saveError.message,
                "not saved: the edited Standard of copy.glb's material \"body\" would become the "
                "scene's material of that name, which another model's edited Standard becomes");
      EXPECT_EQ(ReadBytes(path), text);
      EXPECT_EQ(opened.scene.FindMaterial("body"), nullptr);
    } else {
      EXPECT_FALSE(editor.Modified()) << editor.Status();
      EXPECT_EQ(opened.scene.FindMaterial("body"), opened.scene.models[0]->materials[0]);
      std::vector<std::string> labels =
          ListedLabels(GetDlgItem(editor.Window(), MaterialEditor::kObjectList));
      EXPECT_EQ(std::count(labels.begin(), labels.end(),
                           "part.glb: Material: body (replaced by the scene's)"), 1);
      EXPECT_EQ(std::count(labels.begin(), labels.end(),
                           "copy.glb: Material: body (replaced by the scene's)"), 1);
    }
    editor.Close();
    OfferClassesToPanels(nullptr);
  }
}

std::string PictureName(const testing::TestParamInfo<BodyPicture>& info) {
  switch (info.param) {
    case BodyPicture::kNone: return "NoPicture";
    case BodyPicture::kBeside: return "PictureBeside";
    case BodyPicture::kEmbedded: return "PictureEmbedded";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(BodyPictures, ModelMaterials,
                         testing::Values(BodyPicture::kNone, BodyPicture::kBeside,
                                         BodyPicture::kEmbedded),
                         PictureName);

}  // namespace
