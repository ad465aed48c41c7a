// Scene files read into the scene model through the real plug-in folder's classes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "class_desc.h"
#include "host_paths.h"
#include "json_reader.h"
#include "param_block.h"
#include "plugin_loader.h"
#include "scene.h"
#include "scene_file.h"
#include "temp_folder.h"
#include "test_files.h"
#include "texmap.h"

namespace {

// The plug-ins are loaded once for the whole suite and the tests share the directory they fill.
// Each test makes its own Scene and Failure, so nothing else passes from one test to another.
class SceneLoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The loader is given a pointer to directory_, so the directory has to outlive it. As a static
    // member it does: the loader is deleted when the suite ends, the directory only when the
    // program does.
    loader_ = new PluginLoader(&directory_);
    Failure failure;
    // The folder is loaded before the first test because the scene texts name classes, such as
    // Orvanti, that are looked up in directory_.
    ASSERT_TRUE(loader_->LoadFolder(DefaultPluginFolder(), &failure)) << failure.message;
  }
  static void TearDownTestSuite() {
    delete loader_;
    loader_ = nullptr;
  }

  static bool Load(const std::string& text, Scene* scene, Failure* error) {
    // The text is handed over directly, so the path is only a name here. The error tests count on
    // it: they look for it at the start of the messages, and for its tail, test.json, before a
    // line and column.
    return LoadSceneText(text, "C:\\scenes\\test.json", directory_, scene, error);
  }

  static ClassDirectory directory_;
  static PluginLoader* loader_;
};

ClassDirectory SceneLoaderTest::directory_;
PluginLoader* SceneLoaderTest::loader_ = nullptr;

// A null texture gives a null block, so a test can check the block alone and still catch a texture
// that was not found.
IParamBlock2* Block(Texmap* map) { return map ? map->GetParamBlock(0) : nullptr; }

TEST_F(SceneLoaderTest, ReadsEveryPartOfAScene) {
  Scene scene;
  Failure error;
  // "outer" refers to "inner" before the file defines it, so the load also shows that references
  // do not depend on the order of the textures.
  ASSERT_TRUE(Load(R"({
    "image": {"width": 64, "height": 48, "samples": 9},
    "frames": {"start": 2, "end": 5},
    "background": [0.1, 0.2, 0.3],
    "camera": {"position": [0, 2, 8], "target": [0, 1, 0], "fov": 30},
    "lights": [{"position": [1, 2, 3], "color": [1, 0.5, 0.25], "intensity": 2, "shadows": false}],
    "textures": {
      "outer": {"class": "Orvanti", "effectsChannel": 9,
                "params": {"map": "inner", "MaterialID": 7, "maskEnabled": false,
                           "Threshold": {"keys": [[0, 0.2], [4, 0.6]]}}},
      "inner": {"class": "Orvanti"}
    },
    "objects": [
      {"name": "floor", "shape": "plane", "normal": [0, 2, 0], "size": [10, 6]},
      {"shape": "sphere", "center": [0, 1, 0], "radius": 0.5},
      {"shape": "box", "size": [1, 2, 3]}
    ],
    "effects": [
      {"type": "glow", "id": 7, "color": [1, 0.8, 0.2], "size": 5, "intensity": 2},
      {"type": "colorCorrect", "id": 3, "gain": [1, 0, 0], "saturation": 0.5}
    ]
  })",
                   &scene, &error))
      << error.message;

  EXPECT_EQ(64, scene.width);
  EXPECT_EQ(48, scene.height);
  EXPECT_EQ(9, scene.samples);
  EXPECT_EQ(2, scene.frameStart);
  EXPECT_EQ(5, scene.frameEnd);
  // Three components: the background's default alpha, 0, so that the picture is clear there.
  EXPECT_EQ(AColor(0.1f, 0.2f, 0.3f, 0.0f), scene.background);
  EXPECT_EQ(Point3(0, 2, 8), scene.camera.position);
  EXPECT_EQ(30.0f, scene.camera.fov);
  ASSERT_EQ(1u, scene.lights.size());
  // A light's colour of three components gets alpha 1, unlike the background above, whose alpha
  // stays 0.
  EXPECT_EQ(AColor(1, 0.5f, 0.25f, 1), scene.lights[0].colour);
  EXPECT_FALSE(scene.lights[0].shadows);

  ASSERT_EQ(2u, scene.textures.size());
  // The textures keep the order of the file.
  EXPECT_EQ("outer", scene.textures[0].name);
  Texmap* outer = scene.FindTexture("outer");
  Texmap* inner = scene.FindTexture("inner");
  ASSERT_TRUE(outer && inner);
  EXPECT_EQ(9u, outer->gbufID);
  IParamBlock2* block = Block(outer);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(inner, outer->GetSubTexmap(0));
  // Parameters are read by their ids in the Orvanti block: 3 is maskEnabled, 4 is MaterialID and 5
  // is Threshold. A bool is kept as an int, so false reads as 0.
  EXPECT_EQ(7, block->GetInt(4));
  EXPECT_EQ(0, block->GetInt(3));
  EXPECT_FLOAT_EQ(0.2f, block->GetFloat(5, FrameTime(0)));
  // Halfway between the keys at frames 0 and 4 the value is halfway between 0.2 and 0.6. The block
  // takes times and not frame numbers, hence FrameTime.
  EXPECT_FLOAT_EQ(0.4f, block->GetFloat(5, FrameTime(2)));
  EXPECT_FLOAT_EQ(0.6f, block->GetFloat(5, FrameTime(4)));

  ASSERT_EQ(3u, scene.shapes.size());
  EXPECT_EQ(ShapeKind::Plane, scene.shapes[0].shape);
  EXPECT_EQ(Point3(0, 1, 0), scene.shapes[0].normal);  // normalised
  EXPECT_EQ(10.0f, scene.shapes[0].size.x);
  EXPECT_EQ(ShapeKind::Sphere, scene.shapes[1].shape);
  EXPECT_EQ(0.5f, scene.shapes[1].radius);
  EXPECT_EQ(Point3(1, 2, 3), scene.shapes[2].size);
  // A shape that names no material loads with a null one, which is no error.
  EXPECT_EQ(nullptr, scene.shapes[2].material);

  ASSERT_EQ(2u, scene.effects.size());
  EXPECT_EQ(EffectKind::Glow, scene.effects[0].kind);
  EXPECT_EQ(7, scene.effects[0].id);
  EXPECT_EQ(5.0f, scene.effects[0].size);
  EXPECT_EQ(EffectKind::ColourCorrect, scene.effects[1].kind);
  EXPECT_EQ(0.5f, scene.effects[1].saturation);
}

// The camera's and the lights' values take keys as textures' parameters do; Update caches them
// at its time, halfway between keys halfway between their values.
TEST_F(SceneLoaderTest, CameraAndLightsAnimateWithKeys) {
  Scene scene;
  Failure error;
  ASSERT_TRUE(Load(R"({
    "frames": {"start": 0, "end": 4},
    "camera": {"position": {"keys": [[0, [0, 1, 5]], [4, [4, 1, 9]]]},
               "fov": {"keys": [[2, 30], [4, 50]]}},
    "lights": [{"intensity": {"keys": [[0, 0], [4, 2]]},
                "color": {"keys": [[0, [1, 0, 0]], [4, [0, 0, 1]]]}}]
  })",
                   &scene, &error))
      << error.message;
  // The expected values are linear between keys. At frame 1, a quarter of the way from 0 to 4, the
  // position is (1, 1, 6), the intensity 0.5 and the red 0.75. The fov has keys at 2 and 4 only,
  // so at frame 3 it is halfway from 30 to 50, which is 40.
  struct Case {
    int frame;
    Point3 position;
    float fov, intensity;
    AColor colour;
  };
  const Case cases[] = {
      // Before its first key (frame 2) the fov holds that key's value: the file's keys are all
      // the keys it has.
      {0, Point3(0, 1, 5), 30, 0, AColor(1, 0, 0, 1)},
      {1, Point3(1, 1, 6), 30, 0.5f, AColor(0.75f, 0, 0.25f, 1)},
      {3, Point3(3, 1, 8), 40, 1.5f, AColor(0.25f, 0, 0.75f, 1)},
      {4, Point3(4, 1, 9), 50, 2, AColor(0, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // Update must come before the reads: the camera's and light's fields hold the values of the
    // last time it was called with. The interval it returns says how long those values stay right,
    // and is tested half a frame later.
    Interval valid = scene.Update(FrameTime(c.frame));
    EXPECT_EQ(c.position, scene.camera.position);
    EXPECT_FLOAT_EQ(c.fov, scene.camera.fov);
    EXPECT_FLOAT_EQ(c.intensity, scene.lights[0].intensity);
    EXPECT_EQ(c.colour, scene.lights[0].colour);
    // Past the last key everything holds still; before it, nothing holds beyond its own time.
    EXPECT_EQ(c.frame == 4, valid.InInterval(FrameTime(c.frame) + TICKS_PER_FRAME / 2));
  }
}

// An empty file is the defaults that docs/scene-format.md shows: among them, no light at all.
TEST_F(SceneLoaderTest, AnEmptySceneHasTheDocumentedDefaults) {
  Scene scene;
  Failure error;
  ASSERT_TRUE(Load("{}", &scene, &error)) << error.message;
  // The documentation's text is read so that each default is checked twice, in the scene and in
  // the tables. A default changed in only one of them fails the test.
  std::string docs = ReadFile(ORVANTI_DOCS_DIR "/scene-format.md");
  EXPECT_TRUE(scene.lights.empty()) << scene.lights.size() << " lights";
  EXPECT_NE(std::string::npos, docs.find("A scene without `lights` has none"));
  struct Row {
    std::string documented;  // the row's start in the docs' tables
    bool holds;
  };
  // `holds` is worked out as the table is built, so the table has to come after the load. The
  // frames.start row covers the end frame too, which is also 0 when the file gives none.
  const Row rows[] = {
      {"| `image.width` | int | 320 |", scene.width == 320},
      {"| `image.height` | int | 240 |", scene.height == 240},
      {"| `image.samples` | int | 4 |", scene.samples == 4},
      {"| `frames.start` | int | 0 |", scene.frameStart == 0 && scene.frameEnd == 0},
      {"| `position` | point | [0, 1, 5] |", scene.camera.position == Point3(0, 1, 5)},
      {"| `target` | point | [0, 0, 0] |", scene.camera.target == Point3(0, 0, 0)},
      {"| `fov` | float | 40 |", scene.camera.fov == 40.0f},
  };
  for (const Row& row : rows) {
    // The row has to appear letter for letter, spacing and backquotes included, so reformatting
    // the table in the documentation breaks this check.
    EXPECT_NE(std::string::npos, docs.find(row.documented)) << row.documented;
    EXPECT_TRUE(row.holds) << row.documented;
  }
  EXPECT_TRUE(scene.textures.empty() && scene.effects.empty());
}

// The keys a file gives are the keys the parameter has, at the frames given: the block adds no
// key at frame 0 of its own.
TEST_F(SceneLoaderTest, KeysAreTheFilesKeys) {
  struct Case {
    const char* keys;
    std::vector<int> frames;
  };
  // The cases cover a first key after frame 0, one at 0, one before 0 and a single key. A key
  // added at frame 0 would show as an extra entry in the first and last lists, and in the third.
  const Case cases[] = {
      {"[[5, 0.2], [10, 0.9]]", {5, 10}},
      {"[[0, 0.2], [10, 0.9]]", {0, 10}},
      {"[[-3, 0.5], [2, 0.9], [5, 0.2]]", {-3, 2, 5}},
      {"[[7, 0.4]]", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Scene scene;
    Failure error;
    ASSERT_TRUE(
        Load(std::string(
                 R"({"textures": {"t": {"class": "Orvanti", "params": {"Threshold": {"keys": )") +
                 c.keys + "}}}}}",
             &scene, &error))
        << error.message;
    IParamBlock2* block = Block(scene.FindTexture("t"));
    ASSERT_NE(nullptr, block);
    const ParamID threshold = 5;  // the Orvanti block's Threshold
    std::vector<int> frames;
    // Key times are kept in ticks. The file gives whole frames, so dividing by TICKS_PER_FRAME
    // leaves no remainder, even for frame -3.
    for (int k = 0; k < block->NumKeys(threshold); ++k)
      frames.push_back(block->GetKeyTime(threshold, k) / TICKS_PER_FRAME);
    EXPECT_EQ(c.frames, frames);
  }
}

// Each text has one fault, and its message must give the place, the value found and what would
// have been accepted. The unknown key, class and shape cases, for example, also expect the list of
// known ones, or its start.
TEST_F(SceneLoaderTest, ErrorsNameThePlaceTheValueAndWhatWasExpected) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // An entry that begins with test.json also fixes the line and column, both counted from 1; the
  // others fix the pointer or only the message. For a repeated key the column is that of the
  // second value: in {"image": {"width": 64, "width": 32}} the 32 stands at column 34.
  const Case cases[] = {
      {"{\n  \"image\": {\"width\": 4,}\n}",
       "test.json:2:24: JSON syntax error: syntax error while parsing object key"},
      {R"({"imgae": {}})", "test.json:1:11: /imgae: unknown key \"imgae\"; expected one of \"image\""},
      // A key given twice would leave one of the two values unread, whichever the parser kept.
      {R"({"image": {"width": 64, "width": 32}})",
       "test.json:1:34: /image/width: the key \"width\" is given twice in one object"},
      {R"({"objects": [{"shape": "plane"}, {"shape": "sphere", "radius": 1, "radius": 2}]})",
       "test.json:1:77: /objects/1/radius: the key \"radius\" is given twice in one object"},
      {R"({"image": {}, "image": {}})", "test.json:1:24: /image: the key \"image\" is given twice"},
      {"{\"camera\": {\"fov\":\n 1e400}}", "test.json:2:6: /camera/fov: the number 1e400 is too large"},
      // The keys a file gives are the keys the parameter gets: none dropped, none reordered.
      {R"({"textures": {"t": {"class": "Orvanti", "params": {"Threshold": {"keys": [[5, 0.2], [2, 0.9]]}}}}})",
       "test.json:1:86: /textures/t/params/Threshold/keys/1/0: frame 2 comes before the frame of the key "
       "before it, 5; keys go in order of frame, one a frame"},
      {R"({"textures": {"t": {"class": "Orvanti", "params": {"Threshold": {"keys": [[2, 0.9], [2, 0.1]]}}}}})",
       "test.json:1:86: /textures/t/params/Threshold/keys/1/0: frame 2 is keyed twice"},
      {R"({"image": {"width": 0}})", "/image/width: settings: parameter 'width' (id 0): value 0 lies outside the range 1 to 8192"},
      {R"({"image": {"samples": 2.5}})",
       "/image/samples: samples takes a whole number, found the number 2.5"},
      {R"({"ids": ["rust"]})",
       "test.json:1:9: /ids: expected an object from G-buffer ids to names, such as {\"5\": "
       "\"rust\"}; found an array of 1"},
      {R"({"ids": {"0": "rust"}})",
       "test.json:1:15: /ids/0: \"0\" is not a G-buffer id: ids are named by a whole number from 1 "
       "to 255"},
      {R"({"ids": {"256": "rust"}})", "/ids/256: \"256\" is not a G-buffer id"},
      {R"({"ids": {"+5": "rust"}})", "/ids/+5: \"+5\" is not a G-buffer id"},
      {R"({"ids": {"5": 3}})", "/ids/5: expected a string, found the number 3"},
      {R"({"ids": {"5": ""}})", "/ids/5: the name of id 5 is empty"},
      {R"({"frames": {"start": 5, "end": 2}})",
       "test.json:1:32: /frames/end: settings: frameEnd 2 comes before frameStart 5"},
      {R"({"textures": {"a": {"class": "Nope"}}})",
       "/textures/a/class: unknown texture class \"Nope\"; the known ones are: "},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"threshold": 0.5}}}})",
       "/textures/a/params/threshold: \"a\" has no parameter \"threshold\"; its parameters are: "
       "map, mask, mapEnabled, maskEnabled, MaterialID, Threshold"},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"Threshold": 1.5}}}})",
       "/textures/a/params/Threshold: orvt_parameters: parameter 'Threshold' (id 5): value 1.5 "
       "lies outside the range 0 to 1"},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"MaterialID": "five"}}}})",
       "/textures/a/params/MaterialID: MaterialID takes a whole number, found the string \"five\""},
      {R"({"textures": {"a": {"class": "Bitmap", "params": {"colorspace": "linear"}}}})",
       "/textures/a/params/colorspace: colorspace takes one of \"auto\", \"sRGB\", \"raw\", "
       "found the string \"linear\""},
      // A choice is its word, never the number that the block keeps.
      {R"({"textures": {"a": {"class": "Bitmap", "params": {"channel": 1}}}})",
       "/textures/a/params/channel: channel takes one of \"luminance\", \"R\", \"G\", \"B\", "
       "\"A\", found the number 1"},
      {R"({"textures": {"a": {"class": "Bitmap", "params": {"colorspace": "SRGB"}}}})",
       "colorspace takes one of \"auto\", \"sRGB\", \"raw\", found the string \"SRGB\""},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"map": "ghost"}}}})",
       "/textures/a/params/map: map refers to \"ghost\", but no texture of the file has that "
       "name; the textures are: a"},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"mask": "b"}},
                        "b": {"class": "Orvanti", "params": {"map": "c"}},
                        "c": {"class": "Orvanti", "params": {"mask": "a"}}}})",
       "/textures/c/params/mask: the sub-textures form a loop: a -> b -> c -> a"},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"map": "a"}}}})",
       "/textures/a/params/map: the sub-textures form a loop: a -> a"},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"MaterialID": {"keys": [[0, 2]]}}}}})",
       "/textures/a/params/MaterialID: MaterialID is not animatable"},
      {R"({"textures": {"a": {"class": "Orvanti", "params": {"Threshold": {"keys": [[0]]}}}}})",
       "/textures/a/params/Threshold/keys/0: expected a [frame, value] pair, found an array of 1"},
      {R"({"objects": [{"shape": "cone"}]})",
       "/objects/0/shape: unknown shape \"cone\"; expected \"plane\", \"sphere\", \"box\" or "
       "\"mesh\""},
      {R"({"objects": [{"shape": "box", "material": "steel"}]})",
       "/objects/0/material: no material of the file is named \"steel\""},
      {R"({"effects": [{"type": "glow", "id": 0}]})",
       "/effects/0/id: glow: parameter 'id' (id 0): value 0 lies outside the range 1 to 255"},
      {R"({"camera": {"position": [0, 0, 1], "target": [0, 0, 1]}})",
       "test.json:1:46: /camera/target: camera: target (0, 0, 1) is its position at frame 0: the camera looks at "
       "nothing"},
      {R"({"camera": {"position": {"keys": [[0, [0, 0, 5]], [4, [0, 0, 0]]]}}, "frames": {"end": 4}})",
       "test.json:1:51: /camera/position/keys/1: camera: target (0, 0, 0) is its position at frame 4"},
      {R"({"camera": {"up": [0, 0, 2], "position": [0, 0, 1]}})",
       "test.json:1:19: /camera/up: camera: up (0, 0, 2) lies along the direction it looks (0, 0, -1) at frame 0"},
      {R"({"lights": [{"shadows": {"keys": [[0, true]]}}]})",
       "/lights/0/shadows: shadows is not animatable"},
      {R"({"objects": [{"shape": "plane", "normal": [0, 0, 0]}]})",
       "test.json:1:43: /objects/0/normal: shape 0: normal (0, 0, 0) has no length"},
      {R"({"objects": [{"shape": "plane", "size": [1, 2, 3]}]})",
       "/objects/0/size: expected [width, height] of the plane, found an array of 3"},
      {R"({"camera": {"fov": 175}})",
       "/camera/fov: camera: parameter 'fov' (id 3): value 175 lies outside the range 1 to 170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scene scene;
    Failure error;
    EXPECT_FALSE(Load(c.text, &scene, &error));
    // The expected text may be just a part of the message, so long lists, such as that of the
    // known texture classes, need not be written out and may grow.
    EXPECT_NE(std::string::npos, error.message.find(c.expected)) << "error: " << error.message;
    // Checked for every case, since many of the expected texts leave the file out.
    EXPECT_EQ(0u, error.message.find("C:\\scenes\\test.json")) << "error: " << error.message;
  }
}

// What only the whole scene shows names the value the file gives for it: the key at the frame
// where a keyed value goes wrong (or the last key before it), else the value, else the object
// whose values were left at their defaults; each with the line and column where it begins.
TEST_F(SceneLoaderTest, WholeSceneChecksNameTheValueAtFault) {
  // `place` takes two forms: with line and column, or the pointer alone, starting with a slash,
  // where the column is not worth counting out.
  struct Case {
    const char* text;
    const char* place;  // "LINE:COLUMN: /pointer"
    const char* what;
  };
  // These faults lie between values that are each valid alone. With target keys (0, 0, 0) at frame
  // 0 and (0, 0, 10) at frame 4, the target meets the position (0, 0, 5) at frame 2, where there
  // is no key, so key 0, the last one before it, is named. An end before the start is placed at
  // the end whichever comes first in the file.
  const Case cases[] = {
      {R"({"frames": {"start": 5, "end": 2}})", "1:32: /frames/end",
       "settings: frameEnd 2 comes before frameStart 5"},
      {R"({"frames": {"end": 2, "start": 5}})", "1:20: /frames/end",
       "settings: frameEnd 2 comes before frameStart 5"},
      // The camera looks at its own position.
      {R"({"camera": {"position": [0, 0, 1], "target": [0, 0, 1]}})", "1:46: /camera/target",
       "camera: target (0, 0, 1) is its position at frame 0"},
      {"{\"frames\": {\"end\": 4},\n \"camera\": {\"position\": [0, 0, 5],\n  \"target\": "
       "{\"keys\": [[0, [0, 0, 0]], [3, [0, 0, 5]]]}}}",
       "3:39: /camera/target/keys/1", "camera: target (0, 0, 5) is its position at frame 3"},
      {R"({"frames": {"end": 4}, "camera": {"position": [0, 0, 5], "target": {"keys": [[0, [0, 0, 0]], [4, [0, 0, 10]]]}}})",
       "/camera/target/keys/0", "camera: target (0, 0, 5) is its position at frame 2"},
      {R"({"camera": {"position": {"keys": [[0, [0, 0, 5]], [4, [0, 0, 0]]]}}, "frames": {"end": 4}})",
       "1:51: /camera/position/keys/1", "camera: target (0, 0, 0) is its position at frame 4"},
      // The target left at its default: the position is the value the file gives.
      {R"({"camera": {"fov": 30, "position": [0, 0, 0]}})", "1:36: /camera/position",
       "camera: target (0, 0, 0) is its position at frame 0"},
      // The camera looks along its up.
      {R"({"camera": {"up": [0, 0, 2], "position": [0, 0, 1]}})", "1:19: /camera/up",
       "camera: up (0, 0, 2) lies along the direction it looks (0, 0, -1) at frame 0"},
      {R"({"camera": {"position": [0, 5, 0]}})", "/camera/position",
       "camera: up (0, 1, 0) lies along the direction it looks (0, -5, 0) at frame 0"},
      {R"({"frames": {"end": 2}, "camera": {"position": [0, 0, 5], "up": {"keys": [[0, [0, 1, 0]], [2, [0, 0, 1]]]}}})",
       "/camera/up/keys/1", "camera: up (0, 0, 1) lies along the direction it looks (0, 0, -5) at frame 2"},
      // A normal of no length.
      {R"({"objects": [{"shape": "plane"}, {"shape": "plane", "normal": [0, 0, 0]}]})",
       "1:63: /objects/1/normal", "shape 1: normal (0, 0, 0) has no length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scene scene;
    Failure error;
    // Fatal, unlike in the test above, because the code below takes the message apart and needs
    // one to be there.
    ASSERT_FALSE(Load(c.text, &scene, &error));
    const std::string file = "C:\\scenes\\test.json:";
    EXPECT_EQ(0u, error.message.find(file)) << error.message;
    // With its line and column always, checked to the column where the case gives them.
    size_t pointer = error.message.find(": /");
    ASSERT_NE(std::string::npos, pointer) << error.message;
    // What lies between the file's name and the pointer. For a message that starts with
    // C:\scenes\test.json:1:46: /camera/target this gives 1:46.
    std::string lineAndColumn = error.message.substr(file.size(), pointer - file.size());
    // A colon inside this part means that both numbers are there and not a line alone.
    EXPECT_NE(std::string::npos, lineAndColumn.find(':')) << error.message;
    // For a case without a column, the line and column that the message gave are put into the
    // expected text, so the comparison below tests only the pointer and what follows it.
    std::string place = c.place[0] == '/' ? lineAndColumn + ": " + c.place : c.place;
    // The message must start with the whole of file, place and reason, so nothing can stand
    // between them. It may go on after the reason.
    EXPECT_EQ(0u, error.message.find(file + place + ": " + c.what))
        << "expected: " << file + place + ": " + c.what << "...\n   given: " << error.message;
  }
}

// Colours by [r, g, b] or [r, g, b, a], and an image file found beside the scene file and stored
// in the block by its full path.
TEST_F(SceneLoaderTest, ColoursAndImageFiles) {
  std::string examples = ORVANTI_EXAMPLES_DIR;
  Scene scene;
  Failure error;
  // The text is passed in, so inline.json serves as a name: its folder is where stripes.png is
  // looked for.
  ASSERT_TRUE(LoadSceneText(R"({"textures": {
      "tiles": {"class": "Checker", "params": {"color1": [0.1, 0.2, 0.3], "color2": [1, 1, 1, 0.5]}},
      "photo": {"class": "Bitmap", "params": {"filename": "stripes.png", "colorspace": "raw",
                                              "channel": "A"}}}})",
                            examples + "/inline.json", directory_, &scene, &error))
      << error.message;
  Texmap* tiles = scene.FindTexture("tiles");
  ASSERT_NE(nullptr, tiles);
  IParamBlock2* block = tiles->GetParamBlock(0);
  // Three components give an opaque colour, alpha 1; the fourth component of color2 below is kept
  // as given.
  EXPECT_EQ(AColor(0.1f, 0.2f, 0.3f, 1.0f), block->GetColor(0));
  EXPECT_EQ(AColor(1, 1, 1, 0.5f), block->GetColor(1));

  Texmap* photo = scene.FindTexture("photo");
  ASSERT_NE(nullptr, photo);
  std::string stored = photo->GetParamBlock(0)->GetStr(0).data();
  EXPECT_NE(std::string::npos, stored.find(":\\")) << stored;  // a full path, drive and all
  // Compares where the name is last found with where it must start for the path to end in it, 11
  // characters before the end.
  EXPECT_EQ(stored.size() - std::string("stripes.png").size(), stored.rfind("stripes.png"))
      << stored;
  // The stored path has to lead to a file that exists, not merely look like a full path.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(stored.c_str())) << stored;
  // The block keeps a choice as its place in the list, counted from 0: auto, sRGB, raw makes raw
  // 2, and luminance, R, G, B, A makes A 4.
  EXPECT_EQ(2, photo->GetParamBlock(0)->GetInt(2)) << "raw, the third of the colour spaces";
  EXPECT_EQ(4, photo->GetParamBlock(0)->GetInt(3)) << "A, the fifth of the channels";
}

// Every scene in examples/ loads (the examples inside the docs are docs_test's).
TEST_F(SceneLoaderTest, EveryExampleLoads) {
  std::string examples = ORVANTI_EXAMPLES_DIR;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((examples + "/*.json").c_str(), &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, search) << examples;
  int count = 0;
  // FindFirstFileA has already filled in the first match, so the body runs before the next one is
  // asked for. Testing first would skip a file.
  do {
    Scene scene;
    std::vector<MissingClass> missing;
    Failure failure;
    // The search gives the bare file name without its folder, so the path is put together again.
    std::string path = examples + "/" + found.cFileName;
    // Not fatal, so one broken example does not hide the others and the search handle is still
    // closed.
    EXPECT_TRUE(SceneFile().Read(path, directory_, &scene, &missing, SceneUse::kRead, &failure))
        << failure.message;
    EXPECT_FALSE(scene.shapes.empty()) << path;
    ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Guards against a pass that tested next to nothing, should the pattern or the folder stop
  // matching the examples.
  EXPECT_GE(count, 2);
}

TEST_F(SceneLoaderTest, AMissingFileIsNamed) {
  Scene scene;
  std::vector<MissingClass> missing;
  Failure failure;
  EXPECT_FALSE(SceneFile().Read("C:\\no\\such\\scene.json", directory_, &scene, &missing,
                                SceneUse::kRead, &failure));
  // A path that does not exist counts as wrong input and not as a failure of the environment,
  // which has an exit code of its own.
  EXPECT_EQ(ExitCode::kInputWrong, failure.code);
  EXPECT_EQ("C:\\no\\such\\scene.json: cannot read the scene file: it does not exist",
            failure.message);
}

// A file of `size` bytes that starts with `head`, the rest left as a hole the file system does
// not store, so that files of gigabytes cost nothing to make.
bool MakeSparseFile(const std::string& path, const std::string& head, uint64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // Each step runs only if the one before it worked. Moving the file pointer past the end does not
  // change the size; SetEndOfFile then sets it to where the pointer stands, and the bytes after
  // `head` are not written by this code.
  bool ok = WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) &&
            written == head.size() && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) &&
            SetEndOfFile(file);
  // CloseHandle stands first so that it runs even when a step above failed; the other way round
  // the handle would stay open. The file was opened without sharing, so it must be closed before
  // the reader can open it.
  return CloseHandle(file) && ok;
}

// What no reading gets past: a JSON text longer than a string of the 32-bit host holds, a file
// of 4 GB or more, a folder. Each is refused before anything is read, with the file named and the
// exit code of its cause.
TEST_F(SceneLoaderTest, AFileThatCannotBeReadIsRefusedWithItsCause) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  // The sizes sit at their limits. The JSON text is one byte longer than 2^30, and the binary file
  // is 2^32 bytes, one more than a 32-bit count can hold. They are computed in uint64_t because 4
  // << 30 does not fit an int.
  const struct {
    const char* name;
    std::string head;
    uint64_t size;  // 0: a folder
    ExitCode code;
    const char* says;
  } cases[] = {
      {"long.json", "{\"image\": ", (uint64_t(1) << 30) + 1, ExitCode::kEnvironmentFailed,
       ": the JSON text is larger than the "},
      {"huge.orv", "ORVSCENE", uint64_t(4) << 30, ExitCode::kEnvironmentFailed,
       ": the file is of 4 GB or more, which the 32-bit host cannot count"},
      {"folder.json", "", 0, ExitCode::kInputWrong, ": cannot read the scene file: it is a folder"},
  };
  for (const auto& c : cases) {
    std::string path = JoinPath(folder.Path(), c.name);
    if (c.size)
      ASSERT_TRUE(MakeSparseFile(path, c.head, c.size)) << c.name;
    else
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << c.name;
    Scene scene;
    std::vector<MissingClass> missing;
    Failure failure;
    EXPECT_FALSE(SceneFile().Read(path, directory_, &scene, &missing, SceneUse::kRead, &failure));
    // The code tells the causes apart: the two files that are too large for the host count as the
    // environment's failure, the folder given as a file as wrong input.
    EXPECT_EQ(c.code, failure.code) << c.name << ": " << failure.message;
    EXPECT_EQ(0u, failure.message.find(path + c.says)) << c.name << ": " << failure.message;
    if (c.size) {
      // Each large file goes before the next is made, so their sizes do not add up on the disk.
      // Windows does not delete a file that is held open without delete sharing, so this also
      // shows that the refused read left no such handle behind.
      EXPECT_TRUE(DeleteFileA(path.c_str())) << c.name;
    }
  }
}

}  // namespace
