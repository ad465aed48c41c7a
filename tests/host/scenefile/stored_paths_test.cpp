// The one rule of stored picture paths, in both formats: a path relative to the scene file's
// folder, `../` and all, on the same drive, whole on another; and a picture beside the scene's
// folder, in one whose name begins like it, found again after a save and a load.
#include "stored_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_system.h"
#include "host_paths.h"
#include "image_file.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "scene.h"
#include "scene_file.h"
#include "temp_folder.h"
#include "test_files.h"
#include "texmap.h"

namespace {

TEST(StoredFilePath, FromTheFolderOfTheSceneFile) {
  const struct {
    const char* path;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"C:\\scenes\\pic.png", "C:\\scenes", "pic.png"},
      {"C:\\scenes\\maps\\pic.png", "C:\\scenes", "maps/pic.png"},
      {"C:\\scenes\\maps\\pic.png", "C:\\scenes\\", "maps/pic.png"},
      {"C:\\scenes\\pic.png", "C:\\scenes\\deeper", "../pic.png"},
      {"C:\\other\\pic.png", "C:\\scenes\\deeper", "../../other/pic.png"},
      {"C:\\scenes2\\pic.png", "C:\\scenes", "../scenes2/pic.png"},
      {"C:\\scenes\\pic.png", "C:\\scenes2", "../scenes/pic.png"},
      {"c:/SCENES/pic.png", "C:\\scenes", "pic.png"},
      {"D:\\pic.png", "C:\\scenes", "D:\\pic.png"},
      {"\\\\server\\share\\pic.png", "\\\\server\\share\\scenes", "../pic.png"},
      {"\\\\server\\other\\pic.png", "\\\\server\\share\\scenes", "\\\\server\\other\\pic.png"},
      {"\\\\server\\share\\pic.png", "C:\\scenes", "\\\\server\\share\\pic.png"},
      {"C:\\scenes\\pic.png", "", "C:\\scenes\\pic.png"},
  };
  for (const auto& c : cases) {
    std::string stored = StoredFilePath(c.path, c.folder);
    EXPECT_EQ(stored, c.expected) << c.path << " from " << c.folder;
    if (!*c.folder) continue;
    std::string resolved = ResolvedFilePath(stored, c.folder);
    EXPECT_EQ(0, lstrcmpiA(resolved.c_str(), FullPath(c.path).c_str()))
        << stored << " from " << c.folder << " names " << resolved;
  }
}

// A picture embedded in a model is stored by the model's path and keeps its JSON pointer, which
// is no path to be resolved; a picture only looked for in the model needs the model there.
TEST(StoredFilePath, APictureEmbeddedInAModelKeepsItsPointer) {
  const struct {
    const char* path;
    const char* folder;
    const char* stored;
  } cases[] = {
      {"C:\\scenes\\models\\robot.glb#/images/2", "C:\\scenes", "models/robot.glb#/images/2"},
      {"C:\\other\\robot.glb#/images/0", "C:\\scenes\\deeper", "../../other/robot.glb#/images/0"},
      {"C:\\scenes\\a#b.png", "C:\\scenes", "a#b.png"},
  };
  for (const auto& c : cases) {
    std::string stored = StoredFilePath(c.path, c.folder);
    EXPECT_EQ(stored, c.stored) << c.path << " from " << c.folder;
    EXPECT_EQ(ResolvedFilePath(stored, c.folder), c.path) << stored << " from " << c.folder;
  }

  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string model = JoinPath(folder.Path(), "robot.glb");
  WriteFile(model, "glTF");
  EXPECT_EQ(ImageFileProblem(model + "#/images/0"), "");
  std::string gone = JoinPath(folder.Path(), "gone.glb");
  EXPECT_EQ(ImageFileProblem(gone + "#/images/0"),
            "the image \"" + gone + "#/images/0\" is embedded in the model \"" + gone +
                "\", which does not exist");
  EXPECT_EQ(ImageFileProblem(folder.Path() + "#/images/0"),
            "the image \"" + folder.Path() + "#/images/0\" is embedded in \"" + folder.Path() +
                "\", which is a folder, not a model file");
}

// The picture's path as the scene's Bitmap texture holds it.
std::string PicturePath(Scene& scene) {
  Texmap* photo = scene.FindTexture("photo");
  return photo ? std::string(photo->GetParamBlock(0)->GetStr(0).data()) : std::string();
}

TEST(StoredFilePath, APictureBesideTheScenesFolderIsFoundAgainInEitherFormat) {
  const ClassDirectory& classes = PluginClasses::Get().all;
  TempFolder scratch;
  std::string scenes = JoinPath(scratch.Path(), "scenes");
  std::string pictures = JoinPath(scratch.Path(), "scenes2");
  ASSERT_TRUE(CreateDirectoryA(scenes.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(pictures.c_str(), nullptr));
  std::string picture = FullPath(JoinPath(pictures, "pic.png"));
  WriteFile(picture, ReadBytes(std::string(ORVANTI_EXAMPLES_DIR) + "/stripes.png"));
  std::string escaped;
  for (char c : picture) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // The source lies elsewhere, so that a save in the scenes' folder writes the path anew.
  std::string source = JoinPath(scratch.Path(), "source.json");
  WriteFile(source, R"({"textures": {"photo": {"class": "Bitmap", "params": {"filename": ")" +
                        escaped + R"("}}}})");

  Scene scene;
  std::vector<MissingClass> missing;
  Failure failure;
  SceneFile file;
  ASSERT_TRUE(file.Read(source, classes, &scene, &missing, SceneUse::kWriteBack, &failure))
      << failure.message;
  // The path as each format keeps a text: quoted in JSON, ended by a NUL in binary.
  const struct {
    const char* name;
    std::string stored;
  } formats[] = {{"saved.json", "\"../scenes2/pic.png\""},
                 {"saved.orv", std::string("../scenes2/pic.png\0", 19)}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    std::string saved = JoinPath(scenes, f.name);
    ASSERT_TRUE(file.Save(scene, saved, &failure)) << failure.message;
    std::string bytes = ReadBytes(saved);
    EXPECT_NE(std::string::npos, bytes.find(f.stored)) << bytes;
    Scene again;
    ASSERT_TRUE(SceneFile().Read(saved, classes, &again, &missing, SceneUse::kRead, &failure))
        << failure.message;
    EXPECT_EQ(0, lstrcmpiA(PicturePath(again).c_str(), picture.c_str()))
        << PicturePath(again) << " is not " << picture;
  }
}

}  // namespace
