// Binary scene files with the real plug-ins: a scene saved and loaded, or copied, renders the
// same id channel; a scene saved without the Orvanti module and saved again comes back whole;
// a save that fails leaves the previous file as it was and says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "binary_reader.h"
#include "binary_writer.h"
#include "bitmap_manager.h"
#include "file_bytes.h"
#include "fixtures/fake_texmap.h"
#include "fixtures/recording_remap.h"
#include "json_reader.h"
#include "mtl.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "renderer.h"
#include "scene.h"
#include "scene_element.h"
#include "sdk_testing.h"
#include "temp_folder.h"
#include "texmap.h"
#include "texture/orvanti_param_block.h"

namespace {

// Two Orvanti textures sharing their map and mask; one with its map disabled, MaterialID 7 and
// a keyed Threshold from 0.3.
const char kSceneText[] = R"({
  "image": {"width": 48, "height": 36, "samples": 1},
  "frames": {"start": 0, "end": 4},
  "camera": {"position": [0, 1.2, 5], "target": [0, 0.6, 0], "fov": 40},
  "lights": [{"position": [-4, 6, 5]}],
  "textures": {
    "grain": {"class": "Checker", "params": {"tiling": 6}},
    "spots": {"class": "Noise", "params": {"size": 0.3, "octaves": 2, "seed": 3}},
    "tagA": {"class": "Orvanti", "effectsChannel": 4,
             "params": {"map": "grain", "mask": "spots", "mapEnabled": false, "MaterialID": 7,
                        "Threshold": {"keys": [[0, 0.3], [4, 0.6]]}}},
    "tagB": {"class": "Orvanti",
             "params": {"map": "grain", "mask": "spots", "MaterialID": 9, "Threshold": 0.45}}
  },
  "materials": {
    "left": {"class": "Standard", "effectsChannel": 2, "params": {"diffuseMap": "tagA"}},
    "right": {"class": "Standard", "params": {"diffuseMap": "tagB"}}
  },
  "objects": [
    {"name": "floor", "shape": "plane", "size": [8, 8], "material": "right"},
    {"name": "ball", "shape": "sphere", "center": [0, 0.8, 0], "radius": 0.8, "material": "left"}
  ],
  "effects": [{"type": "glow", "id": 7}],
  "ids": {"7": "rust", "9": "gr\u00fcn"}
})";

const int kFrames[] = {0, 2, 4};

std::vector<int> IdChannel(Scene& scene, int frame) {
  RenderOptions options;
  options.threads = 2;
  RenderedFrame rendered = RenderFrame(scene, frame, options);
  std::vector<int> ids;
  for (int y = 0; y < rendered.gbuffer.Height(); ++y)
    for (int x = 0; x < rendered.gbuffer.Width(); ++x) ids.push_back(rendered.gbuffer.Id(x, y));
  return ids;
}

void ExpectSameIds(Scene& expected, Scene& actual, const char* what) {
  for (int frame : kFrames) {
    std::vector<int> e = IdChannel(expected, frame), a = IdChannel(actual, frame);
    EXPECT_EQ(a, e) << what << ", frame " << frame;
  }
}

std::vector<char> Bytes(Scene& scene) {
  std::vector<char> bytes;
  Failure error;
  EXPECT_TRUE(WriteSceneStream(scene, &bytes, &error)) << error.message;
  return bytes;
}

class SceneStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failure error;
    ASSERT_TRUE(LoadSceneText(kSceneText, "test.json", PluginClasses::Get().all, &original, &error))
        << error.message;
    // The scene is not trivial: both ids show up in the frames compared.
    std::vector<int> ids = IdChannel(original, 0);
    ASSERT_NE(std::count(ids.begin(), ids.end(), 7), 0);
    ASSERT_NE(std::count(ids.begin(), ids.end(), 9), 0);
  }

  bool Read(const std::vector<char>& bytes, const ClassDirectory& classes, Scene* scene,
            std::vector<MissingClass>* missing = nullptr) {
    std::vector<MissingClass> ignored;
    Failure error;
    bool ok =
        ReadSceneStream(bytes, "test.orv", classes, scene, missing ? missing : &ignored, &error);
    EXPECT_TRUE(ok) << error.message;
    return ok;
  }

  Scene original;
};

TEST_F(SceneStreamTest, SavedAndLoadedRendersTheSameIdsAndKeepsSharing) {
  std::vector<char> bytes = Bytes(original);
  Scene loaded;
  ASSERT_TRUE(Read(bytes, PluginClasses::Get().all, &loaded));
  ExpectSameIds(original, loaded, "loaded");

  Texmap* a = loaded.FindTexture("tagA");
  Texmap* b = loaded.FindTexture("tagB");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetSubTexmap(0), b->GetSubTexmap(0)) << "the shared map came back twice";
  EXPECT_EQ(a->GetSubTexmap(1), loaded.FindTexture("spots"));
  EXPECT_EQ(a->gbufID, 4u);
  IParamBlock2* pb = a->GetParamBlock(0);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->GetOwner(), a);
  EXPECT_EQ(pb->GetInt(mapEnabled), 0);
  EXPECT_EQ(pb->GetInt(MaterialID), 7);
  EXPECT_EQ(pb->NumKeys(Threshold), 2);
  EXPECT_FLOAT_EQ(pb->GetFloat(Threshold), 0.3f);
  EXPECT_EQ((std::map<int, std::string>{{7, "rust"}, {9, "gr\xc3\xbcn"}}), loaded.idNames);
  ASSERT_EQ(original.shapes.size(), loaded.shapes.size());
  for (size_t i = 0; i < original.shapes.size(); ++i)
    EXPECT_EQ(original.shapes[i].name, loaded.shapes[i].name) << "shape " << i;
  EXPECT_EQ(Bytes(loaded), bytes) << "saving the loaded scene gives other bytes";
}

// A later version's top-level chunks, of data or of chunks, before the objects and after
// everything, are passed over: the scene reads as it was written.
TEST_F(SceneStreamTest, UnknownTopLevelChunksAreSkipped) {
  std::vector<char> bytes = Bytes(original);
  auto chunk = [](uint16_t id, uint32_t size, const std::string& content) {
    std::string c(6, '\0');
    std::memcpy(&c[0], &id, 2);
    std::memcpy(&c[2], &size, 4);
    return c + content;
  };
  std::string data = chunk(0x7f01, 5, "later");
  std::string nested = chunk(0x7f02, 0x80000000u | 11, chunk(0x7f03, 5, "inner"));
  const size_t kHeader = 12;  // magic and version
  struct Case {
    const char* what;
    size_t at;
    std::string inserted;
  };
  const Case cases[] = {
      {"data at the end", bytes.size(), data},
      {"chunks at the end", bytes.size(), nested},
      {"data and chunks before the objects", kHeader, data + nested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> later = bytes;
    later.insert(later.begin() + c.at, c.inserted.begin(), c.inserted.end());
    Scene loaded;
    ASSERT_TRUE(Read(later, PluginClasses::Get().all, &loaded));
    ExpectSameIds(original, loaded, c.what);
    EXPECT_EQ(Bytes(loaded), bytes) << "the scene read is not the scene written";
  }
}

// The copy of the scene's graph: every material, texture and element through one copy
// operation, so that a shape's material is the copy of its material.
void CopyScene(Scene& from, Scene* to) {
  RecordingRemap copy;
  std::map<Mtl*, Mtl*> materials;
  for (const NamedTexture& t : from.textures)
    ASSERT_TRUE(to->AddTexture(t.name, static_cast<Texmap*>(copy.CloneRef(t.map)))) << t.name;
  for (const NamedMaterial& m : from.materials) {
    auto* mtl = static_cast<Mtl*>(copy.CloneRef(m.mtl));
    ASSERT_TRUE(to->AddMaterial(m.name, mtl)) << m.name;
    materials[m.mtl] = mtl;
  }
  std::vector<SceneElement*> elements = {from.SettingsElement(), from.CameraElement()};
  for (const auto* list : {&from.LightElements(), &from.ShapeElements(), &from.EffectElements()})
    elements.insert(elements.end(), list->begin(), list->end());
  for (SceneElement* element : elements)
    ASSERT_TRUE(to->AddElement(static_cast<SceneElement*>(copy.CloneRef(element))));
  to->idNames = from.idNames;
  to->Update(0);
  ASSERT_EQ(to->shapes.size(), from.shapes.size());
  for (size_t i = 0; i < from.shapes.size(); ++i)
    EXPECT_EQ(to->shapes[i].material, materials[from.shapes[i].material]);
}

TEST_F(SceneStreamTest, CopiesRenderTheSameIdsAndShareWhatTheOriginalShares) {
  Scene copied;
  CopyScene(original, &copied);
  ExpectSameIds(original, copied, "copied");
  Texmap* a = copied.FindTexture("tagA");
  Texmap* b = copied.FindTexture("tagB");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, original.FindTexture("tagA"));
  EXPECT_EQ(a->GetSubTexmap(0), copied.FindTexture("grain"));
  EXPECT_EQ(b->GetSubTexmap(0), copied.FindTexture("grain"));
  EXPECT_NE(copied.FindTexture("grain"), original.FindTexture("grain"));
  EXPECT_EQ(Bytes(copied), Bytes(original)) << "the copy saves differently from its original";
}

// A texture of a class that cannot be copied (the SDK's default Clone).
class Uncopyable : public Texmap {
 public:
  void DeleteThis() override { delete this; }
};

TEST_F(SceneStreamTest, ACopyThatCannotBeWholeIsNullAndLeavesNothing) {
  Texmap* a = original.FindTexture("tagA");
  a->SetSubTexmap(1, new Uncopyable);
  int before = LiveAnimatables(), bitmaps = LiveBitmaps();
  {
    RecordingRemap copy;
    EXPECT_EQ(copy.CloneRef(a), nullptr);
    EXPECT_NE(copy.FindMapping(original.FindTexture("grain")), nullptr)
        << "the map was copied before the mask failed";
  }
  EXPECT_EQ(LiveAnimatables(), before) << "the copies made before the failure were left behind";
  EXPECT_EQ(LiveBitmaps(), bitmaps);
}

TEST_F(SceneStreamTest, SavedAgainWithoutTheModuleComesBackWhole) {
  std::vector<char> first = Bytes(original);
  std::vector<char> second;
  {
    Scene without;
    std::vector<MissingClass> missing;
    ASSERT_TRUE(Read(first, PluginClasses::Get().withoutOrvanti, &without, &missing));
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].id, Class_ID(0x28bf542c, 0x27ea524f));
    EXPECT_EQ(missing[0].superClass, TEXMAP_CLASS_ID);
    EXPECT_EQ(missing[0].objects, 2);
    EXPECT_EQ(missing[1].id, missing[0].id) << "the blocks of the missing class";
    EXPECT_EQ(missing[1].superClass, PARAMETER_BLOCK2_CLASS_ID);
    // The stand-ins keep the scene whole: the materials still hold their textures.
    Texmap* standIn = without.FindTexture("tagA");
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->ClassID(), missing[0].id);
    EXPECT_EQ(without.FindMaterial("left")->GetSubTexmap(0), standIn);
    second = Bytes(without);

    // A copy of the scene keeps the stand-ins too, and saves the same.
    Scene copied;
    CopyScene(without, &copied);
    EXPECT_EQ(Bytes(copied), first) << "the copied stand-ins wrote back other bytes";
  }
  EXPECT_EQ(second, first) << "the stand-ins wrote back other bytes";

  Scene restored;
  ASSERT_TRUE(Read(second, PluginClasses::Get().all, &restored));
  ExpectSameIds(original, restored, "restored");
}

TEST_F(SceneStreamTest, EverythingLoadedIsFreedWithTheScene) {
  std::vector<char> bytes = Bytes(original);
  for (const ClassDirectory* classes :
       {&PluginClasses::Get().all, &PluginClasses::Get().withoutOrvanti}) {
    int before = LiveAnimatables();
    {
      Scene loaded;
      ASSERT_TRUE(Read(bytes, *classes, &loaded));
      EXPECT_GT(LiveAnimatables(), before);
    }
    EXPECT_EQ(LiveAnimatables(), before);
  }
}

// A texture whose Save fails, as a module's might.
class FailingSave : public FakeTexmap {
 public:
  IOResult Save(ISave*) override { return IO_ERROR; }
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SceneStreamTest, AFailedSaveLeavesThePreviousFileAndSaysWhy) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "scene.orv");
  Failure failure;
  const std::string& error = failure.message;
  ASSERT_TRUE(SaveSceneStream(original, path, &failure)) << error;
  std::string before = FileText(path);
  ASSERT_EQ(before, std::string(Bytes(original).data(), Bytes(original).size()));

  std::string nowhere = JoinPath(JoinPath(folder.Path(), "no such folder"), "scene.orv");
  EXPECT_FALSE(SaveSceneStream(original, nowhere, &failure));
  EXPECT_EQ(ExitCode::kEnvironmentFailed, failure.code) << error;
  EXPECT_NE(error.find(nowhere), std::string::npos) << error;
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  ASSERT_TRUE(original.AddTexture("broken", new FailingSave));
  EXPECT_FALSE(SaveSceneStream(original, path, &failure));
  EXPECT_EQ(ExitCode::kInputWrong, failure.code) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("Save failed"), std::string::npos) << error;
  EXPECT_EQ(FileText(path), before);

  // Only the finished file is in the folder: no temporary file was left behind.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(JoinPath(folder.Path(), "*").c_str(), &found);
  int files = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(files, 1);
}

// A save is streamed into the file in pieces of a few MB, each chunk's length written back over
// its header when the chunk ends, in the file where the header has gone out already: a scene of
// several pieces comes out byte for byte as the writer makes it in memory, and reads back whole.
TEST(SceneStreamSizeTest, ASaveOfManyPiecesIsTheSceneWrittenInMemory) {
  Scene scene;
  const int kShapes = 60000;  // about 15 MB
  for (int i = 0; i < kShapes; ++i) {
    SceneElement* shape = scene.NewElement(ElementKind::Shape);
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->Block()->SetValue(kShapeName, 0, CStr(("s" + std::to_string(i)).c_str())));
    ASSERT_TRUE(shape->Block()->SetValue(kShapeCenter, 0, Point3(float(i), 0.5f, -2.0f)));
  }
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "many.orv");
  Failure failure;
  ASSERT_TRUE(SaveSceneStream(scene, path, &failure)) << failure.message;
  std::vector<char> inMemory = Bytes(scene);
  ASSERT_GT(inMemory.size(), size_t(12) << 20) << "the file must take several pieces";
  std::string saved = FileText(path);
  ASSERT_EQ(saved.size(), inMemory.size());
  EXPECT_TRUE(std::equal(inMemory.begin(), inMemory.end(), saved.begin()))
      << "first difference at byte "
      << std::mismatch(inMemory.begin(), inMemory.end(), saved.begin()).first - inMemory.begin();

  Scene loaded;
  std::vector<MissingClass> missing;
  Failure error;
  ASSERT_TRUE(ReadSceneStream(std::vector<char>(saved.begin(), saved.end()), path,
                              PluginClasses::Get().all, &loaded, &missing, &error))
      << error.message;
  ASSERT_EQ(loaded.shapes.size(), size_t(kShapes));
  EXPECT_EQ(loaded.shapes.back().name, "s" + std::to_string(kShapes - 1));
  EXPECT_EQ(loaded.shapes.back().center, Point3(float(kShapes - 1), 0.5f, -2.0f));

  // Read from the file mapped 64 KB at a time, so that chunks and values straddle hundreds of
  // windows: the same scene, saved to the same bytes.
  Scene windowed;
  FileBytes file;
  DWORD code = 0;
  ASSERT_TRUE(file.Open(path, &code, 64 << 10)) << code;
  ASSERT_TRUE(ReadSceneStream(&file, path, PluginClasses::Get().all, &windowed, &missing, &error))
      << error.message;
  std::vector<char> again = Bytes(windowed);
  ASSERT_EQ(again.size(), inMemory.size());
  EXPECT_TRUE(again == inMemory)
      << "first difference at byte "
      << std::mismatch(inMemory.begin(), inMemory.end(), again.begin()).first - inMemory.begin();
}

}  // namespace
