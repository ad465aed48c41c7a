// Scene values that a reader once took wrongly without a word: numbers past what their type holds
// (wrapped or made infinite), input nested or chained deep enough to exhaust the stack, a picture
// cut short, a name with a control character, a G-buffer id past the id picture. Each is refused
// with its place, in a JSON file and in a binary one, and what lies inside the limits still loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "binary_reader.h"
#include "binary_writer.h"
#include "chunk_map.h"
#include "class_desc.h"
#include "json_reader.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "scene.h"
#include "temp_folder.h"
#include "test_files.h"
#include "texmap.h"

namespace {

// One directory from the PluginClasses singleton serves the JSON loads, the binary loads and the
// lookups by name, so the class ids that the tests look up are those the readers use.
const ClassDirectory& Classes() { return PluginClasses::Get().all; }

// The error of loading `text`, empty when it loaded.
std::string JsonError(const std::string& text, const std::string& path = "C:\\scenes\\in.json") {
  // The scene lives only for this call; the message alone leaves it. The text comes from memory,
  // so `path` need not exist: it heads the messages and is the place beside which a relative image
  // name is looked up, which is why the picture test passes a path of its own.
  Scene scene;
  Failure error;
  return LoadSceneText(text, path, Classes(), &scene, &error) ? std::string() : error.message;
}

// `params` goes in as raw JSON, so a caller passes a whole object with its braces.
// Texture("Noise", {"seed": 1}) gives {"textures": {"t": {"class": "Noise", "params": {"seed":
// 1}}}}, and its value is found at /textures/t/params/seed.
std::string Texture(const std::string& cls, const std::string& params) {
  return R"({"textures": {"t": {"class": ")" + cls + R"(", "params": )" + params + "}}}";
}

// A chain of `n` Orvanti textures, t0 -> t1 -> ... -> t(n-1), each the map of the one before.
std::string Chain(int n) {
  // Chain(2) gives {"textures": {"t0": {"class": "Orvanti", "params": {"map": "t1"}}, "t1":
  // {"class": "Orvanti"}}}. Each texture names one that comes later in the text, so the reader has
  // to resolve names that it has not met yet.
  std::string text = R"({"textures": {)";
  for (int i = 0; i < n; ++i) {
    text += (i ? ", " : "") + std::string("\"t") + std::to_string(i) +
            R"(": {"class": "Orvanti")";
    // The last texture gets no map; with one it would name a texture that is not there and fail
    // for that reason instead of for its depth.
    if (i + 1 < n) text += R"(, "params": {"map": "t)" + std::to_string(i + 1) + "\"}";
    text += "}";
  }
  // The text ends with exactly two braces, one for the textures and one for the top object. The
  // chain test relies on this when it inserts at size() - 2 and size() - 1.
  return text + "}}";
}

// The whole numbers are picked so that their low 32 bits are valid: 4294967360 is 2^32 + 64 and
// 4294967301 is 2^32 + 5, so a range check made after narrowing would see 64 and 5 and pass them.
// The check has to come first, on the number as the file gives it.
TEST(SceneInputTest, JsonValuesPastTheirTypeOrWithControlCharactersAreRefusedWithThePlace) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;  // in the message, after the file's name
  };
  // Two kinds of message appear. A number that its type cannot hold is quoted as the file writes
  // it and placed at its own component, as 1e308 at color1/0. One that fits a float but breaks the
  // parameter's range, as 2e6, is refused by the block, which names the parameter's id, prints the
  // whole colour and is placed at the colour, not at the channel.
  const Case cases[] = {
      // Whole numbers past 32 bits wrapped: 4294967360 rendered 64 wide.
      {"a width past 32 bits", R"({"image": {"width": 4294967360}})",
       "/image/width: width: the number 4294967360 lies outside the range 1 to 8192"},
      {"a MaterialID past 32 bits", Texture("Orvanti", R"({"MaterialID": 4294967301})"),
       "/textures/t/params/MaterialID: MaterialID: the number 4294967301 lies outside the range "
       "1 to 255"},
      {"a last frame past 32 bits", R"({"frames": {"start": 0, "end": 4294967297}})",
       "/frames/end: frameEnd: the number 4294967297 lies outside the range 0 to 100000"},
      {"a seed past 31 bits", Texture("Noise", R"({"seed": 2147483648})"),
       "/textures/t/params/seed: seed: the number 2147483648 lies outside the range "
       "-2147483648 to 2147483647"},
      {"a key's frame past 32 bits",
       Texture("Orvanti", R"({"Threshold": {"keys": [[0, 0.5], [4294967297, 0.6]]}})"),
       "/textures/t/params/Threshold/keys/1/0: the number 4294967297 lies outside the range "
       "-100000 to 100000"},
      {"a whole number with a fraction", R"({"image": {"width": 64.5}})",
       "/image/width: width takes a whole number, found the number 64.5"},
      // Floats too large for a float became infinities, which the colours took.
      {"a colour channel past a float", Texture("Checker", R"({"color1": [1e308, 0, 0]})"),
       "/textures/t/params/color1/0: color1: the number 1e308 lies outside the range 0 to "
       "1000000"},
      {"a colour past its range", Texture("Noise", R"({"color2": [0, 2e6, 0]})"),
       "/textures/t/params/color2: noiseParameters: parameter 'color2' (id 1): value (0, 2e+06, 0, 1) lies "
       "outside the range 0 to 1e+06"},
      {"a diffuse colour past a float",
       R"({"materials": {"m": {"class": "Standard", "params": {"diffuse": [0.5, -1e39, 0.5]}}}})",
       "/materials/m/params/diffuse/1: diffuse: the number -1e39 lies outside the range 0 to "
       "1000000"},
      {"a phase past a float", Texture("Noise", R"({"phase": 1e308})"),
       "/textures/t/params/phase: phase: the number 1e308 lies outside the range -10000 to 10000"},
      // At 2^31 the noise gave NaN pixels.
      {"a phase of 2^31", Texture("Noise", R"({"phase": 2147483648})"),
       "/textures/t/params/phase: noiseParameters: parameter 'phase' (id 4): value 2.14748e+09 lies outside "
       "the range -10000 to 10000"},
      {"a point past a float", R"({"camera": {"target": [0, 0, 3.5e38]}})",
       "/camera/target/2: target: the number 3.5e38 lies outside the range -1000000 to 1000000"},
      {"a number past a float in a key",
       Texture("Noise", R"({"phase": {"keys": [[0, 1], [3, -1E+300]]}})"),
       "/textures/t/params/phase/keys/1/1: phase: the number -1E+300 lies outside the range "
       "-10000 to 10000"},
      // "\u0000" cut the name to nothing: the shape became "unnamed sphere 0".
      {"a NUL in a shape's name", R"({"objects": [{"shape": "sphere", "name": "\u0000"}]})",
       "/objects/0/name: name holds the control character U+0000 at byte 0"},
      {"a line break in a shape's name",
       R"({"objects": [{"shape": "sphere", "name": "ball\nred"}]})",
       "/objects/0/name: name holds the control character U+000A at byte 4"},
      {"a control character in a texture's name",
       R"({"textures": {"a\u0007b": {"class": "Checker"}}})",
       "the name of a texture holds the control character U+0007 at byte 1"},
      {"a control character in an id's name", R"({"ids": {"5": "rust\u001f"}})",
       "/ids/5: the name of id 5 holds the control character U+001F at byte 4"},
      {"a DEL in a material's name", "{\"materials\": {\"m\x7f\": {\"class\": \"Standard\"}}}",
       "the name of a material holds the control character U+007F at byte 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error = JsonError(c.text);
    // A text that loaded gives an empty error, in which the file's name is not found, so this line
    // also fails when a bad value is accepted.
    EXPECT_EQ(0u, error.find("C:\\scenes\\in.json")) << error;
    // The line and column stand between the file's name and the expected part and are not fixed
    // here, hence a search and not a comparison.
    EXPECT_NE(std::string::npos, error.find(c.expected))
        << "expected: " << c.expected << "\n   given: " << error;
  }
}

TEST(SceneInputTest, AFloatThatIsAWholeNumberIsThatNumber) {
  Scene scene;
  Failure error;
  ASSERT_TRUE(LoadSceneText(
      R"({"image": {"width": 64.0, "height": 4.8e1, "samples": 2},
          "frames": {"start": 1.0, "end": 3e0},
          "textures": {"t": {"class": "Orvanti", "effectsChannel": 7.0,
                             "params": {"MaterialID": 9.0}},
                       "n": {"class": "Noise", "params": {"seed": -2147483648.0}}}})",
      "in.json", Classes(), &scene, &error))
      << error.message;
  EXPECT_EQ(64, scene.width);
  EXPECT_EQ(48, scene.height);
  EXPECT_EQ(1, scene.frameStart);
  EXPECT_EQ(3, scene.frameEnd);
  Texmap* t = scene.FindTexture("t");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(7u, t->gbufID);
  EXPECT_EQ(9, t->GetParamBlock(0)->GetInt(4));  // MaterialID
  // The lowest value a 32-bit int holds, written as a float: the range includes its very end.
  EXPECT_EQ(INT32_MIN, scene.FindTexture("n")->GetParamBlock(0)->GetInt(5));  // seed
}

TEST(SceneInputTest, DeepJsonIsRefusedWithItsPlaceAndTheDepthAllowedLoads) {
  auto nested = [](int depth, const std::string& after) {
    // `after` lands behind the arrays and before the closing brace, so it can add a sibling key to
    // the same object. The top object is itself a level: `depth` arrays make depth + 1 levels.
    return R"({"ids": )" + std::string(depth, '[') + std::string(depth, ']') + after + "}";
  };
  // 511 arrays within the top object: 512 levels, refused only for what the arrays are.
  EXPECT_NE(std::string::npos, JsonError(nested(511, "")).find("/ids: expected an object"))
      << JsonError(nested(511, ""));
  // One array more makes 513 levels. The text before the arrays is 8 characters long, so the 512th
  // bracket stands at column 520. The first array is /ids itself, so the 512th is /ids followed by
  // 511 times /0, which the lambda below spells out.
  std::string error = JsonError(nested(512, ""));
  EXPECT_NE(std::string::npos,
            error.find(":1:520: /ids" + [] {
              std::string p;
              for (int i = 0; i < 511; ++i) p += "/0";
              return p;
            }() + ": the values nest deeper than 512 objects and arrays"))
      << error.substr(0, 200);
  // 100,000 nested arrays and a sibling key crashed the parse.
  error = JsonError(nested(100000, R"(, "image": {})"));
  // The pointer in this message can run to more than a thousand characters, so a failure prints
  // only its start.
  EXPECT_NE(std::string::npos, error.find("nest deeper than 512")) << error.substr(0, 200);
}

// The limit counts textures, not links: t0 to t99 are 100 and load. With 101, the place is the
// reference that takes the chain over the limit, the map of t99, not the texture where the chain
// starts.
TEST(SceneInputTest, TextureChainsDeeperThanAHundredAreRefusedWithThePlace) {
  EXPECT_EQ("", JsonError(Chain(100)));
  EXPECT_NE(std::string::npos,
            JsonError(Chain(101)).find("/textures/t99/params/map: the sub-textures chain from "
                                       "\"t0\" goes deeper than 100 textures here, at \"t100\""))
      << JsonError(Chain(101));
  // 50,000 overflowed the stack of the recursive loop check.
  std::string error = JsonError(Chain(50000));
  EXPECT_NE(std::string::npos, error.find("goes deeper than 100 textures")) << error;
  // A chain counted through a texture already walked: u -> t0 (100 deep) is 101.
  std::string through = Chain(100);
  // Two characters before the end is still inside the textures object, so u becomes one more
  // texture after t99. The chain t0 already has its full 100, and u in front of it makes 101, so
  // the fault is placed at u's own reference to t0.
  through.insert(through.size() - 2, R"(, "u": {"class": "Orvanti", "params": {"map": "t0"}})");
  error = JsonError(through);
  EXPECT_NE(std::string::npos, error.find("/textures/u/params/map: the sub-textures chain from "
                                          "\"u\" goes deeper than 100 textures here, at \"t0\""))
      << error;
  // Materials count in a chain.
  std::string material = Chain(100);
  // One character before the end is past the textures object, so the materials become its sibling
  // in the top object. The material and its 100 textures make 101.
  material.insert(material.size() - 1,
                  R"(, "materials": {"m": {"class": "Standard", "params": {"diffuseMap": "t0"}}})");
  EXPECT_NE(std::string::npos, JsonError(material).find("/materials/m/params/diffuseMap"))
      << JsonError(material);
}

TEST(SceneInputTest, APictureThatDoesNotDecodeIsRefusedWhenTheSceneLoads) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string whole = ReadBytes(std::string(ORVANTI_EXAMPLES_DIR) + "/stripes.png");
  // The cut must fall after the header for the test to mean anything. A PNG's signature and header
  // chunk take 33 bytes, and half of more than 100 bytes goes past them.
  ASSERT_GT(whole.size(), 100u);
  WriteFile(JoinPath(folder.Path(), "whole.png"), whole);
  // The header and the start of the pixels: what a download cut short leaves.
  WriteFile(JoinPath(folder.Path(), "cut.png"), whole.substr(0, whole.size() / 2));
  auto scene = [](const char* file) {
    return Texture("Bitmap", std::string(R"({"filename": ")") + file + "\"}");
  };
  const std::string path = JoinPath(folder.Path(), "in.json");
  // The whole picture loads through the same text and folder, so the refusal below can only come
  // from the missing half.
  EXPECT_EQ("", JsonError(scene("whole.png"), path));
  std::string error = JsonError(scene("cut.png"), path);
  // The image's full path holds the temporary folder's name, which differs from run to run, so the
  // message is checked in two parts around it.
  EXPECT_NE(std::string::npos, error.find("/textures/t/params/filename: the image \"")) << error;
  EXPECT_NE(std::string::npos, error.find("cut.png\" does not decode: ")) << error;
}

// Binary files with the same faults, made from a file that loads.
class BinarySceneInputTest : public ::testing::Test {
 protected:
  static std::vector<char> Save(const std::string& text) {
    Scene scene;
    Failure error;
    std::vector<char> bytes;
    // EXPECT and not ASSERT, since a fatal assertion can only return from a void function. After a
    // failure the bytes may be useless; the test that calls this first checks that they load.
    EXPECT_TRUE(LoadSceneText(text, "in.json", Classes(), &scene, &error)) << error.message;
    EXPECT_TRUE(WriteSceneStream(scene, &bytes, &error)) << error.message;
    return bytes;
  }
  static std::string Error(const std::vector<char>& bytes) {
    Scene scene;
    Failure error;
    std::vector<MissingClass> missing;
    return ReadSceneStream(bytes, "bad.orv", Classes(), &scene, &missing, &error) ? std::string()
                                                                                  : error.message;
  }
  static Class_ID ClassNamed(SClass_ID super, const char* name) {
    const ClassDirectory::Entry* entry = Classes().FindByName(super, name);
    EXPECT_NE(nullptr, entry) << name;
    return entry ? entry->desc->ClassID() : Class_ID();
  }
  // Where the value of parameter `param` of the block that belongs to class `owner` starts: the
  // block's data holds a chunk a parameter, its id (int16) and type (int32) before the value.
  static size_t ParamValueAt(const std::vector<char>& b, const Class_ID& owner, int16_t param) {
    // The search goes from an object to its block chunk, compares the class that the block belongs
    // to, then looks for the parameter among the chunks inside that object's data chunk. The
    // result is an offset into `b`, good only while no byte is inserted or removed before it.
    const FileMap map(b);
    for (int object = 0; object < static_cast<int>(map.objects.size()); ++object) {
      const ChunkAt* block = nullptr;
      for (const ChunkAt& c : map.chunks)
        if (c.parent == map.objects[object] && c.id == kBlockChunk) block = &c;
      uint32_t ab[2];
      if (!block) continue;
      // The block chunk starts with the two 32-bit halves of the owner's class id. They are copied
      // out because a byte buffer promises no alignment for a uint32_t.
      std::memcpy(ab, &b[block->start], 8);
      if (Class_ID(ab[0], ab[1]) != owner) continue;
      const ChunkAt& data = map.Part(object, kDataChunk);
      for (const ChunkAt& c : map.chunks) {
        int16_t id;
        std::memcpy(&id, &b[c.start], 2);
        // A chunk without a parent has a negative index, which must be ruled out before it is
        // used. The parent is matched by where it starts, since Part gives the chunk and not its
        // index. The value lies 6 bytes in, after 2 of id and 4 of type.
        if (c.parent >= 0 && map.chunks[c.parent].start == data.start && id == param)
          return c.start + 6;
      }
    }
    ADD_FAILURE() << "no parameter " << param;
    return 0;
  }
};

TEST_F(BinarySceneInputTest, TheSameFaultsAreRefusedWithTheirByteOffsetAndChunk) {
  const std::vector<char> valid = Save(R"({
    "textures": {"check": {"class": "Checker", "effectsChannel": 3},
                 "tag": {"class": "Orvanti", "params": {"map": "check"}}},
    "objects": [{"shape": "sphere", "name": "orb"}]})");
  // The undamaged bytes must load, or a refusal further down would say nothing about the damage.
  ASSERT_EQ("", Error(valid));
  const Class_ID checker = ClassNamed(TEXMAP_CLASS_ID, "Checker");
  const Class_ID orvanti = ClassNamed(TEXMAP_CLASS_ID, "Orvanti");
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
    const char* expected;
  };
  // Overwrites in place, so the chunks keep their lengths and only the value is wrong. The number
  // of bytes written is the size of v's type, which is why the callers spell out int32_t, uint32_t
  // or float.
  auto put = [](std::vector<char>& b, size_t at, auto v) { std::memcpy(&b[at], &v, sizeof v); };
  const Case cases[] = {
      {"an int past its range",
       [&](std::vector<char>& b) { put(b, ParamValueAt(b, orvanti, 4), int32_t(300)); },
       "'MaterialID' (id 4): value 300 lies outside the range 1 to 255"},
      {"a float past a float",
       [&](std::vector<char>& b) {
         put(b, ParamValueAt(b, checker, 0), std::numeric_limits<float>::infinity());
       },
       "'color1' (id 0): value (inf, 0, 0, 1) lies outside the range 0 to 1e+06"},
      {"a G-buffer id past the id picture",
       [&](std::vector<char>& b) {
         const FileMap map(b);
         for (const ChunkAt& c : map.chunks)
           if (c.id == 0x4002) put(b, c.start, uint32_t(4294967295u));
       },
       "G-buffer id 4294967295 lies outside 0 to 255, the ids that the id picture holds"},
      {"a control character in a name",
       [&](std::vector<char>& b) {
         std::string bytes(b.begin(), b.end());
         // The length is given because a string made from the literal alone would stop at the NUL.
         // With the NUL the search finds a name that ends there, not any text containing orb.
         // Changing the byte after the o puts the fault at byte 1 of the name.
         size_t at = bytes.find(std::string("orb\0", 4));
         ASSERT_NE(std::string::npos, at);
         b[at + 1] = '\x01';
       },
       "parameter name: holds the control character U+0001 at byte 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy, so no fault carries over to the next.
    std::vector<char> bytes = valid;
    c.damage(bytes);
    std::string error = Error(bytes);
    EXPECT_EQ(0u, error.find("bad.orv: byte ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
  }
}

// A chain deeper than the JSON reader allows, made in the scene itself and saved.
TEST_F(BinarySceneInputTest, AChainTooDeepIsRefusedWithItsReferencesChunk) {
  // Depth 100 is the control: it takes the same path through save and read and must load, which
  // pins the limit between the two.
  for (int depth : {100, 101}) {
    SCOPED_TRACE(depth);
    Scene scene;
    Failure error;
    ASSERT_TRUE(LoadSceneText(Chain(100), "in.json", Classes(), &scene, &error)) << error.message;
    if (depth == 101) {
      const ClassDirectory::Entry* entry = Classes().FindByName(TEXMAP_CLASS_ID, "Orvanti");
      ASSERT_NE(nullptr, entry);
      auto* top = static_cast<Texmap*>(entry->desc->Create(FALSE));
      ASSERT_TRUE(scene.AddTexture("top", top));
      // Set through the block and not through JSON, so the JSON reader's depth check never sees
      // this link. top -> t0 -> ... -> t99 is 101 textures.
      ASSERT_TRUE(top->GetParamBlock(0)->SetValue(0, 0, scene.FindTexture("t0")));  // map
    }
    std::vector<char> bytes;
    // Writing succeeds at both depths; the limit is applied when the bytes are read back.
    ASSERT_TRUE(WriteSceneStream(scene, &bytes, &error)) << error.message;
    std::string refused = Error(bytes);
    if (depth == 100) {
      EXPECT_EQ("", refused);
      continue;
    }
    EXPECT_EQ(0u, refused.find("bad.orv: byte ")) << refused;
    EXPECT_NE(std::string::npos, refused.find("its chain of materials and textures goes deeper "
                                              "than 100 here"))
        << refused;
  }
}

}  // namespace
