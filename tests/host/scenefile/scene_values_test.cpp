// The scene's own values in binary files: a file of format version 1 (written by the host before
// the values were elements) reads as the JSON file it was saved from, and every value that the
// JSON reader refuses is refused by the binary reader too, in either version, with the file, the
// byte offset and the value's name; `host render` then exits 1 and makes no output folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chunk_map.h"
#include "host_paths.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "run_host.h"
#include "scene.h"
#include "scene_element.h"
#include "scene_file.h"
#include "json_reader.h"
#include "binary_reader.h"
#include "binary_writer.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

const std::string kFixtures = ORVANTI_SCENE_FIXTURES;

std::vector<char> FileBytes(const std::string& path) {
  std::string bytes = ReadBytes(path);
  return std::vector<char>(bytes.begin(), bytes.end());
}

std::vector<char> Saved(Scene& scene) {
  std::vector<char> bytes;
  Failure error;
  EXPECT_TRUE(WriteSceneStream(scene, &bytes, &error)) << error.message;
  return bytes;
}

template <typename T>
std::string Raw(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
std::string RawPoint(float x, float y, float z) { return Raw(x) + Raw(y) + Raw(z); }

TEST(SceneValuesTest, AVersion1FileReadsAsTheJsonFileItWasSavedFrom) {
  const ClassDirectory& classes = PluginClasses::Get().all;
  std::vector<char> version1 = FileBytes(kFixtures + "/version1.orv");
  uint32_t version;
  std::memcpy(&version, &version1[8], 4);
  ASSERT_EQ(1u, version) << "the fixture is a file of format version 1";

  Scene fromJson, fromVersion1;
  Failure error;
  std::vector<MissingClass> missing;
  Failure failure;
  ASSERT_TRUE(SceneFile().Read(kFixtures + "/version1.json", classes, &fromJson, &missing,
                               SceneUse::kRead, &failure))
      << failure.message;
  ASSERT_TRUE(ReadSceneStream(version1, "version1.orv", classes, &fromVersion1, &missing, &error))
      << error.message;
  EXPECT_TRUE(missing.empty());

  // Every value of every element, and every texture and material, saves to the same bytes.
  std::vector<char> saved = Saved(fromVersion1);
  EXPECT_EQ(Saved(fromJson), saved);
  uint32_t savedVersion;
  std::memcpy(&savedVersion, &saved[8], 4);
  EXPECT_EQ(2u, savedVersion);

  // A few of them by hand, as the JSON file gives them.
  Scene& s = fromVersion1;
  EXPECT_EQ(40, s.width);
  EXPECT_EQ(1, s.frameStart);
  EXPECT_EQ(3, s.frameEnd);
  EXPECT_EQ(AColor(0.1f, 0.1f, 0.2f, 0.5f), s.background);
  EXPECT_EQ(Point3(0, 1, 0.1f), s.camera.up);
  ASSERT_EQ(2u, s.lights.size());
  EXPECT_FALSE(s.lights[1].shadows);
  ASSERT_EQ(3u, s.shapes.size());
  EXPECT_EQ("crate", s.shapes[2].name);
  EXPECT_EQ(ShapeKind::Box, s.shapes[2].shape);
  EXPECT_EQ(Point3(8, 6, 1), s.shapes[0].size);
  EXPECT_EQ(Point3(0, 1, 0), s.shapes[0].normal);
  EXPECT_EQ(s.FindMaterial("floor"), s.shapes[0].material);
  EXPECT_EQ(nullptr, s.shapes[2].material);
  ASSERT_EQ(2u, s.effects.size());
  EXPECT_EQ(EffectKind::ColourCorrect, s.effects[1].kind);
  EXPECT_EQ(3, s.effects[1].id);
  EXPECT_FLOAT_EQ(0.1f, s.effects[1].brightness);

  // And the version 2 file reads back to the same bytes again.
  Scene again;
  ASSERT_TRUE(ReadSceneStream(saved, "saved.orv", classes, &again, &missing, &error))
      << error.message;
  EXPECT_EQ(saved, Saved(again));
}

// Update caches what changed: a block's value, a shape's material, a new element; what did not
// change it leaves as it was, so that a frame's effects may be read while the next one updates.
TEST(SceneValuesTest, UpdateRewritesTheStillValuesOnlyAfterAChange) {
  Scene scene;
  Failure error;
  ASSERT_TRUE(LoadSceneText(R"({"materials": {"m": {"class": "Standard"}},
                                "objects": [{"shape": "sphere"}],
                                "effects": [{"type": "glow", "id": 2}]})",
                            "cache.json", PluginClasses::Get().all, &scene, &error))
      << error.message;
  scene.Update(FrameTime(1));
  ASSERT_EQ(1u, scene.effects.size());
  scene.effects[0].size = -1;  // a mark that only a rewrite removes
  scene.Update(FrameTime(2));
  EXPECT_EQ(-1, scene.effects[0].size) << "the effects were written again with nothing changed";

  SceneElement* shape = scene.ShapeElements()[0];
  ASSERT_TRUE(shape->Block()->SetValue(kShapeRadius, 0, 2.5f));
  scene.Update(FrameTime(2));
  EXPECT_EQ(2.5f, scene.shapes[0].radius);
  EXPECT_EQ(8, scene.effects[0].size);

  Mtl* material = scene.FindMaterial("m");
  ASSERT_TRUE(shape->SetMaterial(material));
  scene.Update(FrameTime(2));
  EXPECT_EQ(material, scene.shapes[0].material);

  ASSERT_NE(nullptr, scene.NewElement(ElementKind::ColourCorrect));
  scene.Update(FrameTime(2));
  ASSERT_EQ(2u, scene.effects.size());
  EXPECT_EQ(EffectKind::ColourCorrect, scene.effects[1].kind);
}

// A parameter's value as floats: one for an int, a bool or a float, three for a point, four
// for a colour.
std::vector<float> BlockValue(SceneElement* element, ParamID id) {
  IParamBlock2* b = element->Block();
  const ParamDef& def = b->GetDesc()->GetParamDef(b->GetDesc()->IndexOf(id));
  Interval valid = FOREVER;
  switch (def.type) {
    case TYPE_INT:
    case TYPE_BOOL: {
      int v = 0;
      b->GetValue(id, 0, v, valid);
      return {float(v)};
    }
    case TYPE_FLOAT: {
      float v = 0;
      b->GetValue(id, 0, v, valid);
      return {v};
    }
    case TYPE_POINT3: {
      Point3 v;
      b->GetValue(id, 0, v, valid);
      return {v.x, v.y, v.z};
    }
    default: {
      AColor v;
      b->GetValue(id, 0, v, valid);
      return {v.r, v.g, v.b, v.a};
    }
  }
}

bool SetBlockValue(SceneElement* element, ParamID id, const std::vector<float>& v) {
  IParamBlock2* b = element->Block();
  switch (v.size()) {
    case 1:
      return b->GetDesc()->GetParamDef(b->GetDesc()->IndexOf(id)).type == TYPE_FLOAT
                 ? b->SetValue(id, 0, v[0])
                 : b->SetValue(id, 0, int(v[0]));
    case 3:
      return b->SetValue(id, 0, Point3(v[0], v[1], v[2]));
    default:
      return b->SetValue(id, 0, AColor(v[0], v[1], v[2], v[3]));
  }
}

std::vector<float> Floats(float f) { return {f}; }
std::vector<float> Floats(const Point3& p) { return {p.x, p.y, p.z}; }
std::vector<float> Floats(const AColor& c) { return {c.r, c.g, c.b, c.a}; }

// Every plain value that Update caches is its element's: at first the description's defaults
// (the cached structs hold none of their own), then whatever the block is given.
TEST(SceneValuesTest, EveryCachedValueIsItsElementsBlockValue) {
  Scene scene;
  SceneElement* light = scene.NewElement(ElementKind::Light);
  SceneElement* shape = scene.NewElement(ElementKind::Shape);
  SceneElement* glow = scene.NewElement(ElementKind::Glow);
  SceneElement* correct = scene.NewElement(ElementKind::ColourCorrect);
  ASSERT_TRUE(light && shape && glow && correct);
  SceneElement* settings = scene.SettingsElement();
  SceneElement* camera = scene.CameraElement();
  using Cached = std::function<std::vector<float>(const Scene&)>;
  struct Case {
    SceneElement* element;
    ParamID id;
    std::vector<float> set;  // not the default
    Cached cached;
  };
  // clang-format off
  const Case cases[] = {
      {settings, kWidth, {640}, [](const Scene& s) { return Floats(float(s.width)); }},
      {settings, kHeight, {90}, [](const Scene& s) { return Floats(float(s.height)); }},
      {settings, kSamples, {9}, [](const Scene& s) { return Floats(float(s.samples)); }},
      {settings, kFrameStart, {2}, [](const Scene& s) { return Floats(float(s.frameStart)); }},
      {settings, kFrameEnd, {5}, [](const Scene& s) { return Floats(float(s.frameEnd)); }},
      {settings, kBackground, {0.1f, 0.2f, 0.3f, 0.4f},
       [](const Scene& s) { return Floats(s.background); }},
      {settings, kAmbient, {0.5f, 0.6f, 0.7f, 0.8f},
       [](const Scene& s) { return Floats(s.ambient); }},
      {camera, kCameraPosition, {1, 2, 3},
       [](const Scene& s) { return Floats(s.camera.position); }},
      {camera, kCameraTarget, {-1, 0.5f, 2},
       [](const Scene& s) { return Floats(s.camera.target); }},
      {camera, kCameraUp, {0, 0, 1}, [](const Scene& s) { return Floats(s.camera.up); }},
      {camera, kCameraFov, {65}, [](const Scene& s) { return Floats(s.camera.fov); }},
      {light, kLightPosition, {-3, 7, 1},
       [](const Scene& s) { return Floats(s.lights[0].position); }},
      {light, kLightColour, {0.9f, 0.8f, 0.1f, 1},
       [](const Scene& s) { return Floats(s.lights[0].colour); }},
      {light, kLightIntensity, {3.5f},
       [](const Scene& s) { return Floats(s.lights[0].intensity); }},
      {light, kLightShadows, {0},
       [](const Scene& s) { return Floats(float(s.lights[0].shadows)); }},
      {shape, kShapeKind, {2}, [](const Scene& s) { return Floats(float(s.shapes[0].shape)); }},
      {shape, kShapeCenter, {4, 5, 6}, [](const Scene& s) { return Floats(s.shapes[0].center); }},
      {shape, kShapeNormal, {0, 0, 1}, [](const Scene& s) { return Floats(s.shapes[0].normal); }},
      {shape, kShapeSize, {2, 3, 4}, [](const Scene& s) { return Floats(s.shapes[0].size); }},
      {shape, kShapeRadius, {0.25f}, [](const Scene& s) { return Floats(s.shapes[0].radius); }},
      {glow, kGlowId, {7}, [](const Scene& s) { return Floats(float(s.effects[0].id)); }},
      {glow, kGlowColour, {0.3f, 0.2f, 0.1f, 1},
       [](const Scene& s) { return Floats(s.effects[0].colour); }},
      {glow, kGlowSize, {3}, [](const Scene& s) { return Floats(s.effects[0].size); }},
      {glow, kGlowIntensity, {2}, [](const Scene& s) { return Floats(s.effects[0].intensity); }},
      {correct, kCorrectId, {9}, [](const Scene& s) { return Floats(float(s.effects[1].id)); }},
      {correct, kCorrectGain, {2, 1, 0.5f, 1},
       [](const Scene& s) { return Floats(s.effects[1].colour); }},
      {correct, kCorrectSaturation, {0.5f},
       [](const Scene& s) { return Floats(s.effects[1].saturation); }},
      {correct, kCorrectBrightness, {-0.25f},
       [](const Scene& s) { return Floats(s.effects[1].brightness); }},
  };
  // clang-format on
  // "camera fov", for the messages.
  auto what = [](const Case& c) {
    const ParamBlockDesc2* desc = c.element->Block()->GetDesc();
    return std::string(c.element->Class().ClassName()) + " " +
           desc->GetParamDef(desc->IndexOf(c.id)).internalName;
  };
  scene.Update(0);
  for (const Case& c : cases)
    EXPECT_EQ(BlockValue(c.element, c.id), c.cached(scene)) << what(c) << " at its default";
  for (const Case& c : cases) {
    ASSERT_NE(BlockValue(c.element, c.id), c.set) << what(c) << ": the case sets its default";
    ASSERT_TRUE(SetBlockValue(c.element, c.id, c.set)) << what(c);
  }
  scene.Update(0);
  for (const Case& c : cases) EXPECT_EQ(c.set, c.cached(scene)) << what(c) << " once set";

  // And what a kind's defaults are apart from a scene: a new element's.
  Scene fresh;
  SceneElement* freshShape = fresh.NewElement(ElementKind::Shape);
  SceneElement* freshGlow = fresh.NewElement(ElementKind::Glow);
  SceneElement* freshCorrect = fresh.NewElement(ElementKind::ColourCorrect);
  ASSERT_TRUE(freshShape && freshGlow && freshCorrect);
  ASSERT_TRUE(freshShape->Block()->SetValue(kShapeKind, 0, int(ShapeKind::Box)));
  fresh.Update(0);
  const Camera camera0 = DefaultCamera();
  EXPECT_EQ(Floats(fresh.camera.position), Floats(camera0.position));
  EXPECT_EQ(Floats(fresh.camera.up), Floats(camera0.up));
  EXPECT_EQ(fresh.camera.fov, camera0.fov);
  EXPECT_TRUE(fresh.shapes[0] == DefaultShape(ShapeKind::Box));
  const Effect glow0 = DefaultEffect(EffectKind::Glow),
               correct0 = DefaultEffect(EffectKind::ColourCorrect);
  EXPECT_EQ(EffectKind::Glow, glow0.kind);
  EXPECT_EQ(fresh.effects[0].size, glow0.size);
  EXPECT_EQ(fresh.effects[0].intensity, glow0.intensity);
  EXPECT_EQ(EffectKind::ColourCorrect, correct0.kind);
  EXPECT_EQ(fresh.effects[1].saturation, correct0.saturation);
  EXPECT_EQ(Floats(fresh.effects[1].colour), Floats(correct0.colour));
}

// A chunk of the top level that the reader does not know is passed over in either version, and
// a version 2 file's values are its elements': chunks of version 1's values in it are unknown.
TEST(SceneValuesTest, ChunksAReaderDoesNotKnowArePassedOver) {
  const ClassDirectory& classes = PluginClasses::Get().all;
  std::vector<char> version1 = FileBytes(kFixtures + "/version1.orv"), version2;
  Failure error;
  std::vector<MissingClass> missing;
  {
    Scene scene;
    ASSERT_TRUE(ReadSceneStream(version1, "v1.orv", classes, &scene, &missing, &error))
        << error.message;
    version2 = Saved(scene);
  }
  auto chunk = [](uint16_t id, const std::string& content) {
    return Raw(id) + Raw(static_cast<uint32_t>(content.size())) + content;
  };
  // Settings of version 1 with 300 samples, which a version 2 file does not hold.
  std::string oldSettings = chunk(kSettingsChunk, Raw<int32_t>(8) + Raw<int32_t>(8) +
                                                      Raw<int32_t>(300) + std::string(80, '\0'));
  for (std::vector<char>* file : {&version1, &version2}) {
    SCOPED_TRACE(file == &version1 ? "version 1" : "version 2");
    std::vector<char> bytes = *file;
    std::string extra = chunk(0x0042, "later") + (file == &version2 ? oldSettings : "");
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    Scene scene;
    ASSERT_TRUE(ReadSceneStream(bytes, "extra.orv", classes, &scene, &missing, &error))
        << error.message;
    EXPECT_EQ(version2, Saved(scene));
    EXPECT_EQ(4, scene.samples);
  }
}

// A scene read from a binary file and written as JSON (no text of its own to keep) reads back
// with every value and key: the elements are written from their blocks as textures are.
TEST(SceneValuesTest, WrittenAsJsonEveryValueAndKeyComesBack) {
  const ClassDirectory& classes = PluginClasses::Get().all;
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  std::string keyed = JoinPath(scratch.Path(), "keyed.json");
  WriteFile(keyed, R"({
    "frames": {"start": 0, "end": 4},
    "camera": {"position": {"keys": [[0, [0, 1, 5]], [4, [4, 1, 9]]]}, "fov": {"keys": [[2, 30]]}},
    "lights": [{"intensity": {"keys": [[0, 0], [4, 2]]}, "shadows": false}],
    "materials": {"m": {"class": "Standard"}},
    "objects": [{"shape": "plane", "normal": [0, 2, 0], "size": [3, 2], "material": "m"},
                {"name": "ball", "shape": "sphere", "radius": 0.5},
                {"shape": "box", "size": [1, 2, 3]}],
    "effects": [{"type": "colorCorrect", "id": 4, "gain": [1, 0.5, 0.5, 0.5]}]
  })");
  for (std::string source : {kFixtures + "/version1.orv", keyed}) {
    SCOPED_TRACE(source);
    Scene original;
    Failure error;
    std::vector<MissingClass> missing;
    Failure failure;
    ASSERT_TRUE(SceneFile().Read(source, classes, &original, &missing, SceneUse::kRead, &failure))
        << failure.message;
    std::vector<char> bytes = Saved(original);
    std::string binary = JoinPath(scratch.Path(), "saved.orv");
    WriteFile(binary, std::string(bytes.begin(), bytes.end()));
    Scene fromBinary;
    std::string json = JoinPath(scratch.Path(), "written.json");
    SceneFile file;
    ASSERT_TRUE(file.Read(binary, classes, &fromBinary, &missing, SceneUse::kWriteBack, &failure))
        << failure.message;
    ASSERT_TRUE(file.Save(fromBinary, json, &failure)) << failure.message;
    Scene again;
    ASSERT_TRUE(SceneFile().Read(json, classes, &again, &missing, SceneUse::kRead, &failure))
        << failure.message << "\n"
        << ReadFile(json);
    EXPECT_EQ(bytes, Saved(again)) << ReadFile(json);
  }
}

// One value to damage: where version 1 keeps it (a top-level chunk and the offset in its
// content), and which parameter of which element (the n-th of its kind) holds it in version 2.
struct Edit {
  uint16_t chunk;
  size_t offset;
  ElementKind kind;
  int nth;
  ParamID param;
  std::string bytes;
};

// Offsets in the version 1 chunks of the fixture: settings are width, height, samples, first and
// last frame, background, ambient, camera position, target, up, fov; a light is position,
// colour, intensity, shadows after the count; a shape is name ("floor", 6 bytes), kind, center,
// normal, size, radius; an effect is kind, id, colour, size, intensity, saturation, brightness.
constexpr size_t kLight0 = 4, kShape0 = 4 + 6, kEffect0 = 4, kEffectBytes = 40;

void ApplyVersion1(std::vector<char>& b, const Edit& e) {
  const ChunkAt* chunk = FileMap(b).Top(e.chunk);
  ASSERT_NE(nullptr, chunk);
  std::memcpy(&b[chunk->start + e.offset], e.bytes.data(), e.bytes.size());
}

// The n-th block of `kind`'s description, and in its data the saved parameter: its id (int16),
// type (int32), then the value.
void ApplyVersion2(std::vector<char>& b, const Edit& e) {
  const FileMap map(b);
  Class_ID owner = ClassOf(e.kind).ClassID();
  int seen = 0;
  for (int object = 0; object < static_cast<int>(map.objects.size()); ++object) {
    const ChunkAt* block = nullptr;
    for (const ChunkAt& c : map.chunks)
      if (c.parent == map.objects[object] && c.id == kBlockChunk) block = &c;
    uint32_t ab[2];
    if (!block) continue;
    std::memcpy(ab, &b[block->start], 8);
    if (Class_ID(ab[0], ab[1]) != owner || seen++ != e.nth) continue;
    const ChunkAt& data = map.Part(object, kDataChunk);
    for (const ChunkAt& c : map.chunks) {
      int16_t id;
      std::memcpy(&id, &b[c.start], 2);
      if (c.parent >= 0 && map.chunks[c.parent].start == data.start && id == e.param) {
        std::memcpy(&b[c.start + 6], e.bytes.data(), e.bytes.size());
        return;
      }
    }
  }
  ADD_FAILURE() << "no parameter " << e.param << " in block " << e.nth << " of "
                << ClassOf(e.kind).ClassName();
}

TEST(SceneValuesTest, WhatTheJsonReaderRefusesBothBinaryVersionsRefuseWithFileOffsetAndName) {
  struct Case {
    const char* what;
    const char* json;  // the same value in a JSON file
    std::vector<Edit> edits;
    const char* name;    // the value named in every message
    const char* reason;  // and what is wrong with it
    bool atTheValue;     // the version 1 message points at the value itself
  };
  using K = ElementKind;
  const Case cases[] = {
      {"samples 300",
       R"({"image": {"samples": 300}})",
       {{kSettingsChunk, 8, K::Settings, 0, kSamples, Raw<int32_t>(300)}},
       "'samples'",
       "300 lies outside the range 1 to 256",
       true},
      {"width 16384",
       R"({"image": {"width": 16384}})",
       {{kSettingsChunk, 0, K::Settings, 0, kWidth, Raw<int32_t>(16384)}},
       "'width'",
       "16384 lies outside the range 1 to 8192",
       true},
      {"a background below 0",
       R"({"background": [-1, 0, 0]})",
       {{kSettingsChunk, 20, K::Settings, 0, kBackground, Raw(-1.0f)}},
       "'background'",
       "lies outside the range 0 to 1e+06",
       true},
      {"fov 175",
       R"({"camera": {"fov": 175}})",
       {{kSettingsChunk, 88, K::Camera, 0, kCameraFov, Raw(175.0f)}},
       "'fov'",
       "175 lies outside the range 1 to 170",
       true},
      {"fov 0.5",
       R"({"camera": {"fov": 0.5}})",
       {{kSettingsChunk, 88, K::Camera, 0, kCameraFov, Raw(0.5f)}},
       "'fov'",
       "0.5 lies outside the range 1 to 170",
       true},
      {"a camera two million units out",
       R"({"camera": {"position": [2e6, 0, 0]}})",
       {{kSettingsChunk, 52, K::Camera, 0, kCameraPosition, RawPoint(2e6f, 0, 0)}},
       "'position'",
       "lies outside the range -1e+06 to 1e+06",
       true},
      {"light intensity 2000",
       R"({"lights": [{"intensity": 2000}]})",
       {{kLightsChunk, kLight0 + 28, K::Light, 0, kLightIntensity, Raw(2000.0f)}},
       "'intensity'",
       "2000 lies outside the range 0 to 1000",
       true},
      {"shape kind 4",
       nullptr,
       {{kShapesChunk, kShape0, K::Shape, 0, kShapeKind, Raw<int32_t>(4)}},
       "'shape'",
       "4 lies outside the range 0 to 3",
       true},
      {"radius 0",
       R"({"objects": [{"shape": "sphere", "radius": 0}]})",
       {{kShapesChunk, kShape0 + 40, K::Shape, 0, kShapeRadius, Raw(0.0f)}},
       "'radius'",
       "0 lies outside the range 0.0001 to 1e+06",
       true},
      {"effect id 0",
       R"({"effects": [{"type": "glow", "id": 0}]})",
       {{kEffectsChunk, kEffect0 + 4, K::Glow, 0, kGlowId, Raw<int32_t>(0)}},
       "'id'",
       "0 lies outside the range 1 to 255",
       true},
      {"saturation 20",
       R"({"effects": [{"type": "colorCorrect", "id": 1, "saturation": 20}]})",
       {{kEffectsChunk, kEffect0 + kEffectBytes + 32, K::ColourCorrect, 0, kCorrectSaturation,
         Raw(20.0f)}},
       "'saturation'",
       "20 lies outside the range 0 to 10",
       true},
      {"a camera on its own target",
       R"({"camera": {"position": [0.5, 2, 6], "target": [0.5, 2, 6]}})",
       {{kSettingsChunk, 64, K::Camera, 0, kCameraTarget, RawPoint(0.5f, 2, 6)}},
       "camera: target (0.5, 2, 6)",
       "is its position",
       false},
      {"frames backwards",
       R"({"frames": {"start": 5, "end": 3}})",
       {{kSettingsChunk, 12, K::Settings, 0, kFrameStart, Raw<int32_t>(5)}},
       "frameEnd 3",
       "comes before frameStart 5",
       false},
      {"a normal of no length",
       R"({"objects": [{"shape": "plane", "normal": [0, 0, 0]}]})",
       {{kShapesChunk, kShape0 + 16, K::Shape, 0, kShapeNormal, RawPoint(0, 0, 0)}},
       "shape 0: normal (0, 0, 0)",
       "has no length",
       false},
  };

  const std::vector<char> version1 = FileBytes(kFixtures + "/version1.orv");
  std::vector<char> version2;
  {
    Scene scene;
    Failure error;
    std::vector<MissingClass> missing;
    ASSERT_TRUE(
        ReadSceneStream(version1, "v1.orv", PluginClasses::Get().all, &scene, &missing, &error))
        << error.message;
    version2 = Saved(scene);
  }
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.json) {
      Scene scene;
      Failure error;
      EXPECT_FALSE(LoadSceneText(c.json, "bad.json", PluginClasses::Get().all, &scene, &error));
      EXPECT_NE(std::string::npos, error.message.find(c.name)) << "JSON: " << error.message;
      EXPECT_NE(std::string::npos, error.message.find(c.reason)) << "JSON: " << error.message;
    }
    for (int version : {1, 2}) {
      SCOPED_TRACE("version " + std::to_string(version));
      std::vector<char> bytes = version == 1 ? version1 : version2;
      for (const Edit& e : c.edits)
        version == 1 ? ApplyVersion1(bytes, e) : ApplyVersion2(bytes, e);
      std::string file = JoinPath(scratch.Path(), "bad.orv");
      WriteFile(file, std::string(bytes.begin(), bytes.end()));
      std::string out = JoinPath(scratch.Path(), "pictures");
      RunResult run = RunHost("render " + Quoted(file) + " --out " + Quoted(out), scratch.Path());
      ASSERT_EQ("", run.problem);
      EXPECT_EQ(1, run.exitCode) << run.err;
      std::string at = "bad.orv: byte ";
      if (version == 1 && c.atTheValue) {
        const ChunkAt* chunk = FileMap(bytes).Top(c.edits[0].chunk);
        at += std::to_string(chunk->start + c.edits[0].offset) + ", ";
      }
      // The chunk that holds the value, or the element whose values the whole scene's check
      // found wrong: a top-level chunk of version 1, the element's object in version 2.
      std::string chunk = version == 2 && !c.atTheValue ? ", chunk 0x0010 of object " : ", chunk 0x";
      for (const std::string& part : {at, chunk, std::string(c.name), std::string(c.reason)})
        EXPECT_NE(std::string::npos, run.err.find(part)) << "expected: " << part << "\n" << run.err;
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str()))
          << "the output folder was made";
      RemoveDirectoryA(out.c_str());
    }
  }
}

}  // namespace
