// `host save`, `host info` and `host render` of a binary scene file, run as a person runs them:
// a text scene saved as binary renders the same pictures, info lists every object and the
// classes that are missing, and every failure is one message that leaves files as they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_paths.h"
#include "png_file.h"
#include "run_host.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

const char kScene[] = R"({
  "image": {"width": 32, "height": 24, "samples": 1},
  "frames": {"start": 0, "end": 1},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "textures": {
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti",
               "params": {"mask": "ramp", "MaterialID": 5,
                          "Threshold": {"keys": [[0, 0.5], [1, 0.25]]}}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"}]
})";

class SceneCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    json = JoinPath(scratch.Path(), "scene.json");
    binary = JoinPath(scratch.Path(), "scene.orv");
    WriteFile(json, kScene);
  }
  RunResult Host(const std::string& args) {
    RunResult run = RunHost(args, scratch.Path());
    EXPECT_EQ("", run.problem);
    return run;
  }

  TempFolder scratch;
  std::string json, binary;
};

TEST_F(SceneCommandsTest, SavedAsBinaryItRendersTheSamePictures) {
  RunResult save = Host("save " + Quoted(json) + " " + Quoted(binary));
  ASSERT_EQ(0, save.exitCode) << save.err;
  EXPECT_NE(std::string::npos, save.out.find("12 objects")) << save.out;
  ASSERT_EQ(0, ReadBytes(binary).compare(0, 8, "ORVSCENE"));

  TempFolder fromText, fromBinary;
  ASSERT_EQ(0, Host("render " + Quoted(json) + " --out " + Quoted(fromText.Path())).exitCode);
  RunResult render = Host("render " + Quoted(binary) + " --out " + Quoted(fromBinary.Path()));
  ASSERT_EQ(0, render.exitCode) << render.err;
  for (const char* picture : {"id_0000.png", "id_0001.png", "beauty_0001.png", "final_0001.png"}) {
    std::string a = ReadBytes(JoinPath(fromText.Path(), picture));
    EXPECT_FALSE(a.empty()) << picture;
    EXPECT_EQ(a, ReadBytes(JoinPath(fromBinary.Path(), picture))) << picture;
  }
}

// What `host info` says of a scene, without its first line, which names the file.
std::string InfoBody(const RunResult& info) { return info.out.substr(info.out.find('\n') + 1); }

TEST_F(SceneCommandsTest, SavedAsJsonFromBinaryItIsTheSameScene) {
  std::string back = JoinPath(scratch.Path(), "back.json");
  std::string text = kScene;
  text.insert(text.rfind('}'), ",\n  \"ids\": {\"5\": \"tagged\", \"3\": \"wall\"}");
  WriteFile(json, text);
  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(binary)).exitCode);
  RunResult save = Host("save " + Quoted(binary) + " " + Quoted(back));
  ASSERT_EQ(0, save.exitCode) << save.err;
  RunResult original = Host("info " + Quoted(json)), reread = Host("info " + Quoted(back));
  ASSERT_EQ(0, reread.exitCode) << reread.err << ReadFile(back);
  EXPECT_EQ(InfoBody(original), InfoBody(reread)) << ReadFile(back);
  EXPECT_NE(std::string::npos, ReadFile(back).find("\"Threshold\": {\"keys\": [[0, 0.5], [1, 0.25]]}"))
      << ReadFile(back);
  EXPECT_NE(std::string::npos, ReadFile(back).find("\"ids\": {\"3\": \"wall\", \"5\": \"tagged\"}"))
      << ReadFile(back);
}

// Saved as JSON beside itself a file keeps its bytes; into another folder only its relative
// image path changes, so that it still names the image.
TEST_F(SceneCommandsTest, SavedAsJsonTheTextIsKeptAndImagePathsFollowTheFolder) {
  const std::string text = R"({"textures": {"photo": {"class": "Bitmap",
      "params": {"filename": "pic.png",   "tiling": 2}}}})";
  WriteFile(json, text);
  Picture8 picture(2, 2, 3);
  Failure failure;
  ASSERT_TRUE(WritePng(JoinPath(scratch.Path(), "pic.png"), picture, &failure)) << failure.message;
  std::string copy = JoinPath(scratch.Path(), "copy.json");
  std::string deeper = JoinPath(JoinPath(scratch.Path(), "sub"), "scene.json");
  ASSERT_TRUE(CreateDirectoryA(JoinPath(scratch.Path(), "sub").c_str(), nullptr));

  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(copy)).exitCode);
  EXPECT_EQ(text, ReadBytes(copy));
  RunResult save = Host("save " + Quoted(json) + " " + Quoted(deeper));
  ASSERT_EQ(0, save.exitCode) << save.err;
  std::string moved = text;
  moved.replace(moved.find("pic.png"), 7, "../pic.png");
  EXPECT_EQ(moved, ReadBytes(deeper));
  RunResult info = Host("info " + Quoted(deeper));
  EXPECT_EQ(0, info.exitCode) << info.err;
  DeleteFileA(deeper.c_str());
  RemoveDirectoryA(JoinPath(scratch.Path(), "sub").c_str());
}

// host info lists each placed model: its file, nodes, meshes, triangles in the file and placed,
// materials, UV sets and bounds in the model's own space (its nodes' transforms applied). Two
// nodes of a square, one moved by its node, and the scene places the file twice, once from a
// binary copy of the scene.
TEST_F(SceneCommandsTest, InfoListsEachPlacedModel) {
  WriteFile(JoinPath(scratch.Path(), "tiles.obj"),
            "mtllib tiles.mtl\no left\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
            "vt 1 1\nvt 0 1\nusemtl paint\nf 1/1 2/2 3/3 4/4\no right\nv 2 0 -1\nv 3 0 -1\n"
            "v 3 2 -1\nusemtl steel\nf 5/1 6/2 7/3\n");
  WriteFile(JoinPath(scratch.Path(), "tiles.mtl"), "newmtl paint\nKd 1 0 0\nnewmtl steel\n");
  WriteFile(json, R"({"objects": [
      {"shape": "mesh", "file": "tiles.obj", "name": "a"},
      {"shape": "mesh", "file": "tiles.obj", "name": "b", "translate": [5, 0, 0]}]})");
  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(binary)).exitCode);
  for (const std::string& scene : {json, binary}) {
    SCOPED_TRACE(scene);
    RunResult info = Host("info " + Quoted(scene));
    ASSERT_EQ(0, info.exitCode) << info.err;
    for (const char* name : {"a", "b"}) {
      std::string line = std::string("model \"") + name + "\": ";
      size_t at = info.out.find(line);
      ASSERT_NE(std::string::npos, at) << line << "\n" << info.out;
      std::string listed = info.out.substr(at, info.out.find('\n', at) - at);
      for (const char* part : {"tiles.obj: 2 nodes, 2 meshes, 3 triangles (3 placed), materials "
                               "paint, steel; 1 UV set; bounds [0 0 -1] to [3 2 0]"})
        EXPECT_NE(std::string::npos, listed.find(part)) << part << "\n" << listed;
    }
  }
}

// The tiles of a picture at every mip level (each side halved, rounded down, to 1 by 1), in
// tiles of 64 x 64.
int TilesOf(int width, int height) {
  int tiles = 0;
  for (;;) {
    tiles += ((width + 63) / 64) * ((height + 63) / 64);
    if (width == 1 && height == 1) return tiles;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
}

// host info lists each Bitmap's pictures: size, format, channels and depth, the colour space
// they are read in, and the tiles and mip levels the texture cache holds them in.
TEST_F(SceneCommandsTest, InfoListsEachPicture) {
  std::vector<unsigned char> pixels(size_t(150) * 70 * 3, 90);
  auto path = [&](const char* name) { return JoinPath(scratch.Path(), name); };
  ASSERT_TRUE(stbi_write_png(path("rgb.png").c_str(), 150, 70, 3, pixels.data(), 150 * 3));
  ASSERT_TRUE(stbi_write_png(path("grey.png").c_str(), 33, 200, 1, pixels.data(), 33));
  ASSERT_TRUE(stbi_write_png(path("mask.1001.png").c_str(), 8, 8, 1, pixels.data(), 8));
  ASSERT_TRUE(stbi_write_png(path("mask.1002.png").c_str(), 8, 8, 1, pixels.data(), 8));
  ASSERT_EQ(0, Host("maketx " + Quoted(path("rgb.png")) + " " + Quoted(path("rgb.exr"))).exitCode);
  auto tiles = [](int w, int h) { return std::to_string(TilesOf(w, h)) + " tiles of 64 x 64"; };
  const struct {
    const char* params;
    std::vector<std::string> lines;
  } cases[] = {
      {R"("filename": "rgb.png")",
       {"rgb.png: 150 x 70 PNG, RGB of 8 bits, sRGB, " + tiles(150, 70) +
        " in 8 mip levels (decoded whole)"}},
      {R"("filename": "rgb.png", "colorspace": "raw")", {"rgb.png: 150 x 70 PNG, RGB of 8 bits, raw"}},
      {R"("filename": "grey.png")",
       {"grey.png: 33 x 200 PNG, grey of 8 bits, raw, " + tiles(33, 200) + " in 8 mip levels"}},
      {R"("filename": "rgb.exr")",
       {"rgb.exr: 150 x 70 OpenEXR, RGB of 16-bit floats, raw, " + tiles(150, 70) +
        " in 8 mip levels (read a tile at a time)"}},
      {R"("filename": "mask.<UDIM>.png")",
       {"tile 1001 ", "mask.1001.png: 8 x 8 PNG, grey of 8 bits, raw, 4 tiles of 64 x 64 in 4",
        "tile 1002 ", "mask.1002.png: 8 x 8 PNG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    WriteFile(json, std::string(R"({"textures": {"p": {"class": "Bitmap", "params": {)") +
                        c.params + "}}}}");
    RunResult info = Host("info " + Quoted(json));
    ASSERT_EQ(0, info.exitCode) << info.err;
    size_t at = 0;
    for (const std::string& part : c.lines) {
      size_t found = info.out.find(part, at);
      EXPECT_NE(std::string::npos, found) << part << "\n" << info.out;
      if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_NE(std::string::npos, info.out.find("      picture ")) << info.out;
  }
}

TEST_F(SceneCommandsTest, InfoListsObjectsParametersAndMissingClasses) {
  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(binary)).exitCode);
  RunResult info = Host("info " + Quoted(binary));
  ASSERT_EQ(0, info.exitCode) << info.err;
  for (const char* part :
       {"32x24, 1 sample, frames 0 to 1", "texture \"tagger\": object 3",
        "objects, 12:", "Orvanti (0x28bf542c, 0x27ea524f), texture map", "Standard", "Gradient",
        "block 0 \"orvt_parameters\" of object 3", "MaterialID = 5", "mask = object 2",
        "1 camera (0x5e7a0002, 0x0c1d2e02), scene element", "block 0 \"camera\" of object 1",
        "      position = (0, 0, 5)\n", "block 0 \"shape\" of object 5",
        "      size = (1.5, 1, 1)\n", "      shape = 0 (plane)\n", "references 0: object 11, 1: object 4",
        "Threshold = 0.5; keys: frame 0 0.5, frame 1 0.25", "missing classes: none"})
    EXPECT_NE(std::string::npos, info.out.find(part)) << part << "\n" << info.out;

  // The same file as a host without the Orvanti class sees it: the texture and its block are
  // kept and listed as missing, the rest of the scene still renders.
  std::string bytes = ReadBytes(binary);
  const char id[] = {'\x2c', '\x54', '\xbf', '\x28'};  // the class ID's first word, 0x28bf542c
  for (size_t at = bytes.find(std::string(id, 4)); at != std::string::npos;
       at = bytes.find(std::string(id, 4), at + 4))
    bytes[at] = '\x2d';
  std::string unknown = JoinPath(scratch.Path(), "unknown.orv");
  WriteFile(unknown, bytes);
  info = Host("info " + Quoted(unknown));
  ASSERT_EQ(0, info.exitCode) << info.err;
  for (const char* part : {"(class not loaded: kept as saved)",
                           "missing classes, 2:",
                           "(0x28bf542d, 0x27ea524f) texture map: 1 object, kept as they were",
                           "(0x28bf542d, 0x27ea524f) parameter block: 1 object,"})
    EXPECT_NE(std::string::npos, info.out.find(part)) << part << "\n" << info.out;
  TempFolder out;
  RunResult render = Host("render " + Quoted(unknown) + " --out " + Quoted(out.Path()));
  EXPECT_EQ(0, render.exitCode) << render.err;
  EXPECT_NE(std::string::npos, render.err.find("class (0x28bf542d, 0x27ea524f) is not loaded"))
      << render.err;
  // The commands that write the scene back say what becomes of the missing class's objects.
  const std::string kept = "host: class (0x28bf542d, 0x27ea524f) (texture map) is not loaded: 1 "
                           "object kept as it was\n";
  RunResult save = Host("save " + Quoted(unknown) + " " + Quoted(JoinPath(out.Path(), "a.orv")));
  EXPECT_EQ(0, save.exitCode) << save.err;
  EXPECT_NE(std::string::npos, save.err.find(kept)) << save.err;
  RunResult edit = Host("edit " + Quoted(unknown) + " --screenshot " +
                        Quoted(JoinPath(out.Path(), "editor.png")));
  EXPECT_EQ(0, edit.exitCode) << edit.err;
  EXPECT_NE(std::string::npos, edit.err.find(kept)) << edit.err;
}

TEST_F(SceneCommandsTest, FailuresAreOneMessageAndLeaveFilesAlone) {
  WriteFile(binary, "the previous file");
  std::string broken = JoinPath(scratch.Path(), "broken.json");
  WriteFile(broken, "{\"textures\": {\"t\": {\"class\": \"NoSuchClass\"}}}");
  std::string damaged = JoinPath(scratch.Path(), "damaged.orv");
  WriteFile(damaged, std::string("ORVSCENE\x01\0\0\0\x01\0\xff\xff\0\0", 18));
  std::string nowhere = JoinPath(JoinPath(scratch.Path(), "no such folder"), "out.orv");
  std::string folder = JoinPath(scratch.Path(), "a folder");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // Root may replace any file; a file marked read-only is refused all the same.
  std::string readOnly = JoinPath(scratch.Path(), "kept.json");
  WriteFile(readOnly, "a file its owner keeps");
  std::string readOnlyBinary = JoinPath(scratch.Path(), "kept.orv");
  WriteFile(readOnlyBinary, "a file its owner keeps");
  for (const std::string& file : {readOnly, readOnlyBinary})
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));

  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"save " + Quoted(json), 2, "host save: no output file given\nusage: host save SCENE OUT"},
      {"info", 2, "usage: host info SCENE"},
      {"save " + Quoted(broken) + " " + Quoted(binary), 1, "broken.json"},
      {"save " + Quoted(json) + " " + Quoted(nowhere), 4, nowhere + ": not saved: cannot create"},
      {"save " + Quoted(json) + " " + Quoted(folder), 2, folder + ": is a folder; name the scene file to write"},
      {"save " + Quoted(json) + " " + Quoted(readOnly), 4,
       readOnly + ": the file is marked read-only; it is left as it is"},
      {"save " + Quoted(json) + " " + Quoted(readOnlyBinary), 4,
       readOnlyBinary + ": not saved: the file is marked read-only"},
      {"info " + Quoted(damaged), 1,
       "damaged.orv: byte 12, the top level: chunk 0x0001 of 65535 bytes runs past the end of the "
       "file"},
      {"render " + Quoted(damaged), 1, "damaged.orv: byte 12"},
  };
  for (const Case& c : cases) {
    RunResult run = Host(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << c.args << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.message))
        << c.args << "\n  expected: " << c.message << "\n  err: " << run.err;
  }
  EXPECT_EQ("the previous file", ReadBytes(binary));
  for (const std::string& file : {readOnly, readOnlyBinary}) {
    EXPECT_EQ("a file its owner keeps", ReadBytes(file));
    EXPECT_TRUE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY) << file;
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Forward slashes: a Windows path as JSON text without escapes.
std::string ForJson(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The colour at the centre of a rendered picture.
std::vector<int> CentreOf(const std::string& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!pixels) return {};
  const unsigned char* p = pixels + (size_t(h / 2) * w + w / 2) * 3;
  std::vector<int> rgb = {p[0], p[1], p[2]};
  stbi_image_free(pixels);
  return rgb;
}

// A Bitmap saved before colour spaces and filters existed (old_bitmap.orv: no marks in its data,
// no values of its choices in its block, beside an 8x8 checker of 64 and 192 that it minifies)
// is read raw and bilinear. Converted to JSON or binary before any render, the scene says so and
// renders the same pixels, which the choices of today's defaults (auto, trilinear) do not.
TEST_F(SceneCommandsTest, AnOldBitmapSceneConvertedRendersAsItDid) {
  const std::string fixtures = std::string(ORVANTI_SCENE_FIXTURES) + "/old_bitmap/";
  for (const char* name : {"old_bitmap.orv", "checks.png"}) {
    std::string bytes = ReadBytes(fixtures + name);
    ASSERT_FALSE(bytes.empty()) << fixtures << name;
    WriteFile(JoinPath(scratch.Path(), name), bytes);
  }
  std::string old = JoinPath(scratch.Path(), "old_bitmap.orv");
  std::string asJson = JoinPath(scratch.Path(), "converted.json");
  std::string asBinary = JoinPath(scratch.Path(), "converted.orv");
  for (const std::string& to : {asJson, asBinary}) {
    RunResult save = Host("save " + Quoted(old) + " " + Quoted(to));
    ASSERT_EQ(0, save.exitCode) << save.err;
  }
  std::string text = ReadFile(asJson);
  for (const char* choice : {"\"colorspace\": \"raw\"", "\"filter\": \"bilinear\""})
    EXPECT_NE(std::string::npos, text.find(choice)) << choice << " in\n" << text;
  RunResult info = Host("info " + Quoted(asBinary));
  EXPECT_NE(std::string::npos, info.out.find("colorspace = raw")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("filter = bilinear")) << info.out;

  std::string today = text;
  for (const char* from : {"raw", "bilinear"}) {
    size_t at = today.find(std::string("\"") + from + "\"");
    ASSERT_NE(std::string::npos, at) << from;
    today.replace(at + 1, std::strlen(from), from == std::string("raw") ? "auto" : "trilinear");
  }
  std::string asToday = JoinPath(scratch.Path(), "today.json");
  WriteFile(asToday, today);

  auto beauty = [&](const std::string& scene) {
    TempFolder out;
    RunResult render = Host("render " + Quoted(scene) + " --out " + Quoted(out.Path()));
    EXPECT_EQ(0, render.exitCode) << scene << ": " << render.err;
    return ReadBytes(JoinPath(out.Path(), "beauty_0000.png"));
  };
  std::string before = beauty(old);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before, beauty(asJson)) << "converted to JSON";
  EXPECT_EQ(before, beauty(asBinary)) << "converted to binary";
  EXPECT_NE(before, beauty(asToday)) << "the scene must show the choices apart";
}

// A scene saved beside its pictures stores their paths relative to itself, so that it renders
// them after the folder is moved; a picture outside the folder on the same drive is stored by a
// path through `../` that still leads to it from a sibling folder; a picture gone is refused with
// the file, the texture, the parameter and the path tried.
TEST_F(SceneCommandsTest, ABinarySceneFindsItsPicturesAfterItIsMoved) {
  TempFolder before, after, out;
  ASSERT_TRUE(before.Created() && after.Created() && out.Created());
  for (const TempFolder* folder : {&before, &after})
    ASSERT_TRUE(CreateDirectoryA(JoinPath(folder->Path(), "tex").c_str(), nullptr));
  const unsigned char green[12] = {0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0};
  std::string label = JoinPath(JoinPath(before.Path(), "tex"), "label.png");
  std::string outside = JoinPath(scratch.Path(), "outside.png");
  ASSERT_TRUE(stbi_write_png(label.c_str(), 2, 2, 3, green, 6));
  ASSERT_TRUE(stbi_write_png(outside.c_str(), 2, 2, 3, green, 6));
  std::string scene = JoinPath(before.Path(), "scene.json");
  WriteFile(scene, R"({
    "image": {"width": 16, "height": 12, "samples": 1},
    "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
    "ambient": [1, 1, 1],
    "textures": {"label": {"class": "Bitmap", "params": {"filename": "tex/label.png"}},
                 "far": {"class": "Bitmap", "params": {"filename": ")" + ForJson(outside) + R"("}}},
    "materials": {"wall": {"class": "Standard", "params": {"diffuseMap": "label"}}},
    "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [4, 4], "material": "wall"}]
  })");
  std::string saved = JoinPath(before.Path(), "scene.orv");
  RunResult save = Host("save " + Quoted(scene) + " " + Quoted(saved));
  ASSERT_EQ(0, save.exitCode) << save.err;
  std::string bytes = ReadBytes(saved);
  EXPECT_NE(std::string::npos, bytes.find(std::string("\0tex/label.png\0", 15)));
  EXPECT_EQ(std::string::npos, bytes.find(before.Path())) << "a path under the scene's folder";
  EXPECT_NE(std::string::npos,
            bytes.find(std::string(1, '\0') + "../" + FileNameOf(scratch.Path()) + "/outside.png" +
                       '\0'));

  std::string moved = JoinPath(after.Path(), "scene.orv");
  std::string movedLabel = JoinPath(JoinPath(after.Path(), "tex"), "label.png");
  ASSERT_TRUE(MoveFileA(saved.c_str(), moved.c_str()));
  ASSERT_TRUE(MoveFileA(label.c_str(), movedLabel.c_str()));
  RemoveDirectoryA(JoinPath(before.Path(), "tex").c_str());
  RunResult render = Host("render " + Quoted(moved) + " --out " + Quoted(out.Path()));
  ASSERT_EQ(0, render.exitCode) << render.err;
  std::vector<int> centre = CentreOf(JoinPath(out.Path(), "beauty_0000.png"));
  ASSERT_EQ(3u, centre.size());
  EXPECT_GT(centre[1], 150) << "not the picture's green";
  EXPECT_LT(centre[0] + centre[2], 20) << "not the picture's green";

  ASSERT_TRUE(DeleteFileA(movedLabel.c_str()));
  RemoveDirectoryA(JoinPath(after.Path(), "tex").c_str());
  RunResult missing = Host("render " + Quoted(moved) + " --out " + Quoted(out.Path()));
  EXPECT_EQ(1, missing.exitCode);
  EXPECT_EQ(0u, missing.err.find("host: " + moved + ": byte ")) << missing.err;
  EXPECT_NE(std::string::npos, missing.err.find(": texture \"label\" (object ")) << missing.err;
  EXPECT_NE(std::string::npos, missing.err.find("), parameter filename: the image \"" +
                                                 movedLabel + "\" does not exist\n"))
      << missing.err;
}

}  // namespace
