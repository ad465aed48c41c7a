// Damaged binary scene files: each crafted fault fails with one message naming the file, the
// byte offset and the chunk, and frees whatever the load had built; thousands of random
// mutations of a saved scene either load or fail that way, and never crash or leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_manager.h"
#include "chunk_format.h"
#include "chunk_map.h"
#include "plugin_classes.h"
#include "renderer.h"
#include "scene.h"
#include "json_reader.h"
#include "binary_reader.h"
#include "binary_format.h"
#include "binary_writer.h"
#include "sdk_testing.h"
#include "test_files.h"

namespace {

// The tests below rely on this scene's layout: exactly two Orvanti textures, tagA saved with
// references to a map and a mask, and elements saved in the order settings, camera, light, shape,
// glow. Adding a light or an object shifts the element indices 2 to 4 that the fault cases use.
const char kSceneText[] = R"({
  "image": {"width": 32, "height": 24, "samples": 1},
  "frames": {"start": 0, "end": 2},
  "lights": [{"position": [-4, 6, 5]}],
  "textures": {
    "grain": {"class": "Checker", "params": {"tiling": 6}},
    "spots": {"class": "Noise", "params": {"size": 0.3}},
    "tagA": {"class": "Orvanti",
             "params": {"map": "grain", "mask": "spots", "MaterialID": 7,
                        "Threshold": {"keys": [[0, 0.3], [2, 0.6]]}}},
    "tagB": {"class": "Orvanti", "params": {"map": "grain", "mask": "spots"}}
  },
  "materials": {"ball": {"class": "Standard", "params": {"diffuseMap": "tagA"}}},
  "objects": [{"name": "ball", "shape": "sphere", "material": "ball"}],
  "effects": [{"type": "glow", "id": 7}]
})";

// FileMap finds the two textures to damage by this class id, so it must match the id under which
// the plug-in saves them.
const Class_ID kOrvanti(0x28bf542c, 0x27ea524f);

// Overwrites bytes in place and leaves the size as it is. The caller must keep at + sizeof v
// within the buffer, as nothing here checks it.
template <typename T>
void Put(std::vector<char>& b, size_t at, T v) {
  // Offsets in the file follow no alignment, so the value is copied bytewise and not stored
  // through a cast pointer.
  std::memcpy(&b[at], &v, sizeof v);
}

// Sets reference `slot` of object `object` to `target`, recording `super` for it.
void SetRef(std::vector<char>& b, const FileMap& map, int object, int slot, int32_t target,
            uint32_t super) {
  // The chunk's content is a 4-byte count, then 8 bytes for each reference: the target's object
  // index and its super class. Slot 2 therefore starts 4 + 16 = 20 bytes in.
  size_t at = map.Part(object, kRefsChunk).start + 4 + 8 * slot;
  Put(b, at, target);
  Put(b, at + 4, super);
}

// The value's bytes in the machine's own order, the same way Put writes them, for building chunks
// by hand.
template <typename T>
std::string Bytes(T v) {
  return std::string(reinterpret_cast<char*>(&v), sizeof v);
}

// A chunk as the file holds it: id, size with its flag, content.
std::string Chunk(uint16_t id, const std::string& content, bool holdsChunks = false) {
  // The size counts the content without the 6 bytes of id and size before it. Its top bit is the
  // flag for nested chunks, so the content must stay below 2 GB.
  uint32_t size = static_cast<uint32_t>(content.size()) | (holdsChunks ? kChunkHoldsChunks : 0);
  return Bytes(id) + Bytes(size) + content;
}

class SceneStreamDamageTest : public ::testing::Test {
 protected:
  // Only the saved bytes outlive this method: the scene they came from is destroyed on return, so
  // it does not count among the live objects that Load compares.
  void SetUp() override {
    Scene scene;
    Failure error;
    ASSERT_TRUE(LoadSceneText(kSceneText, "damage.json", PluginClasses::Get().all, &scene, &error))
        << error.message;
    ASSERT_TRUE(WriteSceneStream(scene, &valid, &error)) << error.message;
  }

  // Loads `bytes`, and checks that the scene and the load leave no object and no bitmap
  // behind. The error, or empty when the load succeeded.
  // The classes are every plug-in's, or with `withoutOrvanti` those a host without the Orvanti
  // module has, which keeps its objects as stand-ins.
  std::string Load(const std::vector<char>& bytes, bool withoutOrvanti = false) {
    // Counted before the scene exists and compared after it is gone, so objects that were alive
    // already do not matter.
    int objects = LiveAnimatables(), bitmaps = LiveBitmaps();
    Failure error;
    const ClassDirectory& classes =
        withoutOrvanti ? PluginClasses::Get().withoutOrvanti : PluginClasses::Get().all;
    {
      // The inner block destroys the scene before the counts are compared; without it each
      // successful load would look like a leak.
      Scene scene;
      std::vector<MissingClass> missing;
      if (ReadSceneStream(bytes, "bad.orv", classes, &scene, &missing, &error)) {
        // Clears whatever the reader may have left in the error, because callers take an empty
        // message to mean that the load succeeded.
        error = Failure();
        // What loaded is whole enough to render as it loaded (its first three frames at most),
        // and to save again.
        RenderOptions options;
        options.threads = 1;
        // A mutation can turn the last frame into a huge number, and the cap keeps such a file
        // from rendering for ever. If the last frame comes before the first, nothing is rendered.
        for (int frame = scene.frameStart;
             frame <= scene.frameEnd && frame < scene.frameStart + 3; ++frame)
          RenderFrame(scene, frame, options);
        std::vector<char> again;
        Failure saveError;
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not
        // compile in a function that returns a string.
        EXPECT_TRUE(WriteSceneStream(scene, &again, &saveError)) << saveError.message;
      }
    }
    EXPECT_EQ(LiveAnimatables(), objects) << "objects left behind; error: " << error.message;
    EXPECT_EQ(LiveBitmaps(), bitmaps) << "bitmaps left behind; error: " << error.message;
    return error.message;
  }

  // The undamaged file. Tests damage copies of it, so the offsets taken from it stay right from
  // one case to the next.
  std::vector<char> valid;
};

// The baseline for the other tests: if the undamaged file were refused, a refusal after damage
// would prove nothing.
TEST_F(SceneStreamDamageTest, TheValidFileLoads) { EXPECT_EQ(Load(valid), ""); }

TEST_F(SceneStreamDamageTest, EachFaultNamesFileOffsetAndChunk) {
  // Offsets come from the undamaged file. A damage function that uses them must do so before it
  // changes the length of anything ahead of them.
  const FileMap map(valid);
  const std::vector<int> orvanti = map.OfClass(valid, kOrvanti);
  ASSERT_EQ(orvanti.size(), 2u);
  const int a = orvanti[0], b = orvanti[1];
  // Reads the target of a reference from the undamaged file, even when called while a copy is
  // being damaged.
  auto refIndex = [&](int object, int slot) {
    int32_t v;
    std::memcpy(&v, &valid[map.Part(object, kRefsChunk).start + 4 + 8 * slot], 4);
    return v;
  };
  // In an Orvanti texture reference 0 is the map and reference 2 the parameter block; the cases
  // swap them to put an object of the wrong kind in each place.
  const int blockOfA = refIndex(a, 2), mapOfA = refIndex(a, 0);
  // A bad reference is reported at the start of the chunk's content, whichever slot is wrong, so
  // one offset serves all the reference cases.
  const std::string refsOfA = std::to_string(map.Part(a, kRefsChunk).start);
  // A bad chunk size is reported at the chunk's header, not at its content. The object number
  // leads to an entry in the chunk list, which holds that offset.
  const std::string objectB = std::to_string(map.chunks[map.objects[b]].header);
  // The scene's elements: settings, camera, the light, the shape, the glow, by object index.
  const ChunkAt* elementsChunk = map.Top(kElementsChunk);
  ASSERT_NE(nullptr, elementsChunk);
  // The content is a 4-byte count, then one 4-byte object index for each element, so element 3,
  // the shape, is read 16 bytes in.
  auto element = [&](int n) {
    int32_t v;
    std::memcpy(&v, &valid[elementsChunk->start + 4 + 4 * n], 4);
    return v;
  };
  // Changes the damaged copy, while element above goes on reading the undamaged file; a case can
  // so copy one entry over another.
  auto setElement = [&](std::vector<char>& f, int n, int32_t object) {
    Put(f, elementsChunk->start + 4 + 4 * n, object);
  };
  const int settings = element(0), camera = element(1), shape = element(3);

  // One fault: damage changes a fresh copy of the valid file, and each string in expected must
  // appear somewhere in the resulting message.
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
    std::vector<std::string> expected;  // parts of the message
  };
  const Case cases[] = {
      {"an empty file",
       [](std::vector<char>& f) { f.clear(); },
       {"byte 0, the file header", "not a binary scene file"}},
      {"a wrong magic",
       [](std::vector<char>& f) { f[0] = 'X'; },
       {"byte 0, the file header", "magic"}},
      {"truncated inside the file header, after the magic",
       [](std::vector<char>& f) { f.resize(8); },
       {"byte 8, the file header", "the file ends inside its header of 12 bytes"}},
      {"a newer format version",
       [](std::vector<char>& f) { Put<uint32_t>(f, 8, 4); },
       {"byte 8, the file header", "format version 4 is newer than this host reads (3)"}},
      {"truncated inside a chunk header",
       [](std::vector<char>& f) { f.resize(kFileHeaderBytes + 3); },
       {"byte 12, the top level", "chunk header of 6 bytes runs past the end of the file"}},
      {"truncated inside an object",
       [&](std::vector<char>& f) { f.resize(map.chunks[map.objects[b]].header + 20); },
       {"runs past the end of the file"}},
      {"truncated by its last byte",
       [](std::vector<char>& f) { f.pop_back(); },
       {"runs past the end of the file"}},
      {"a chunk longer than its parent",
       [&](std::vector<char>& f) {
         // Skips the 2-byte id to reach the size. The top bit stays set so that the chunk still
         // claims to hold chunks, and the other bits give 0xFFFFFF = 16777215 bytes, far more than
         // its parent has.
         Put<uint32_t>(f, map.chunks[map.objects[b]].header + 2, 0x80FFFFFFu);
       },
       {"byte " + objectB + ", chunk 0x0001",
        "chunk 0x0010 of 16777215 bytes runs past the end of its parent chunk"}},
      {"a reference to an object that does not exist",
       [&](std::vector<char>& f) { SetRef(f, map, a, 0, 999, TEXMAP_CLASS_ID); },
       {"byte " + refsOfA + ", chunk 0x0014 of object " + std::to_string(a),
        "reference 0 names object 999; the file has objects 0 to"}},
      {"a reference below -1",
       [&](std::vector<char>& f) { SetRef(f, map, a, 0, -5, TEXMAP_CLASS_ID); },
       {"byte " + refsOfA, "names object -5"}},
      {"a texture that refers to itself",
       [&](std::vector<char>& f) { SetRef(f, map, a, 0, a, TEXMAP_CLASS_ID); },
       {"byte " + refsOfA, "refused by the reference graph (it would close a loop)"}},
      {"two textures that refer to each other",
       [&](std::vector<char>& f) {
         // Either link alone is harmless; together they close a loop. Which texture is refused
         // depends on the order of linking, so the expected text names neither object.
         SetRef(f, map, a, 0, b, TEXMAP_CLASS_ID);
         SetRef(f, map, b, 0, a, TEXMAP_CLASS_ID);
       },
       {"chunk 0x0014 of object", "it would close a loop"}},
      {"a block where a texture belongs",
       [&](std::vector<char>& f) { SetRef(f, map, a, 0, blockOfA, PARAMETER_BLOCK2_CLASS_ID); },
       {"byte " + refsOfA, "which the reference does not take"}},
      {"a texture where the block belongs",
       [&](std::vector<char>& f) { SetRef(f, map, a, 2, mapOfA, TEXMAP_CLASS_ID); },
       {"byte " + refsOfA, "which the reference does not take"}},
      {"a reference whose recorded class differs",
       [&](std::vector<char>& f) { SetRef(f, map, a, 0, mapOfA, MATERIAL_CLASS_ID); },
       {"byte " + refsOfA, "which the reference does not take"}},
      {"a class that says it is of another super class",
       [&](std::vector<char>& f) {
         // The class chunk starts with the two 4-byte halves of the class id, which puts the super
         // class at offset 8.
         Put<uint32_t>(f, map.Part(a, kClassChunk).start + 8, MATERIAL_CLASS_ID);
       },
       {"the file says super class"}},
      {"a scene element that names no object",
       [&](std::vector<char>& f) { setElement(f, 2, 999); },
       {"chunk 0x0008", "a scene element names object 999"}},
      {"a texture listed as a scene element",
       [&](std::vector<char>& f) { setElement(f, 2, a); },
       {"chunk 0x0008", "is not a scene element"}},
      {"a scene element listed twice",
       [&](std::vector<char>& f) { setElement(f, 4, element(3)); },
       {"chunk 0x0008", "is listed twice"}},
      {"settings holding the camera's block",
       [&](std::vector<char>& f) {
         // The camera's block is a real block, so the reference itself is accepted. The fault
         // shows later, when the scene's elements are checked, hence the elements chunk in the
         // message.
         SetRef(f, map, settings, 0, refIndex(camera, 0), PARAMETER_BLOCK2_CLASS_ID);
       },
       {"chunk 0x0008", "a settings, has no parameter block of its own kind"}},
      {"a shape whose material is a texture",
       [&](std::vector<char>& f) { SetRef(f, map, shape, 1, a, TEXMAP_CLASS_ID); },
       {"chunk 0x0014 of object " + std::to_string(shape), "which the reference does not take"}},
      {"an object of an unknown class that claims to be a scene element",
       [&](std::vector<char>& f) { Put<uint32_t>(f, map.Part(settings, kClassChunk).start, 7); },
       {"chunk 0x0008", "is not a scene element"}},
      {"chunks nested without end in the data of a missing class",
       [](std::vector<char>& f) {
         // Built from the inside out: each round wraps the previous result in another 6-byte
         // header, so 1000 levels take just 6000 bytes and go far past the limit of 64.
         std::string nested;
         for (int level = 0; level < 1000; ++level) nested = Chunk(0x0042, nested, true);
         // A complete object around the nested data: class id (1, 2), which has no plug-in, the
         // super class of a texture, and a count of zero references. The nesting is then the one
         // thing to refuse.
         std::string object =
             Chunk(kClassChunk,
                   Bytes<uint32_t>(1) + Bytes<uint32_t>(2) + Bytes<uint32_t>(TEXMAP_CLASS_ID)) +
             Chunk(kDataChunk, nested, true) + Chunk(kRefsChunk, Bytes<uint32_t>(0));
         std::string file = Chunk(kObjectsChunk, Chunk(kObjectChunk, object, true), true);
         // Keeps the valid header and replaces everything behind it, so the reader gets as far as
         // the crafted chunks.
         f.resize(kFileHeaderBytes);
         f.insert(f.end(), file.begin(), file.end());
       },
       {"chunks nested deeper than 64 levels"}},
      {"random bytes",
       [](std::vector<char>& f) {
         // The seed is fixed and the generator's sequence is set by the C++ standard, so the bytes
         // are the same in each run.
         std::mt19937 random(1);
         for (char& c : f) c = static_cast<char>(random());
       },
       {"byte 0, the file header"}},
      {"random bytes after a valid header",
       [](std::vector<char>& f) {
         // Leaves the header intact so that reading fails at the first chunk, whose header starts
         // at byte 12.
         std::mt19937 random(2);
         for (size_t i = kFileHeaderBytes; i < f.size(); ++i) f[i] = static_cast<char>(random());
       },
       {"bad.orv: byte 12, "}},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes = valid;
    c.damage(bytes);
    std::string error = Load(bytes);
    // A case that loads ends the test here, since it has no message to check; wrong wording below
    // is merely recorded and the next case still runs.
    ASSERT_FALSE(error.empty()) << c.what << ": loaded";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind("bad.orv: byte ", 0), 0u) << c.what << ": " << error;
    for (const std::string& part : c.expected)
      EXPECT_NE(error.find(part), std::string::npos)
          << c.what << "\n  expected: " << part << "\n  error: " << error;
  }
}

// Each mutation is one of: a bit flipped, a byte replaced, four bytes set to a value that
// lengths and indices are likely to trip on, a cut, a range doubled or a range dropped.
std::vector<char> Mutate(const std::vector<char>& valid, std::mt19937& random) {
  std::vector<char> b = valid;
  // A random index from 0 to n - 1. n must not be 0, which is why the loop below stops once the
  // buffer is empty.
  auto at = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // As signed indices some of these are -1 or the extreme values; as chunk sizes those with the
  // top bit set claim nested chunks, 0x80000001 with one byte of content. The draw below uses % 8,
  // so it must change with the number of entries.
  const uint32_t awkward[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 2, 255};
  int edits = 1 + static_cast<int>(random() % 3);
  for (int e = 0; e < edits && !b.empty(); ++e) {
    switch (random() % 6) {
      case 0:
        b[at(b.size())] ^= static_cast<char>(1 << (random() % 8));
        break;
      case 1:
        b[at(b.size())] = static_cast<char>(random());
        break;
      case 2:
        // The last place where four bytes fit is size - 4, so 8 bytes allow offsets 0 to 4. A
        // shorter buffer skips the edit, which also avoids a modulus of 0 at 3 bytes.
        if (b.size() >= 4) Put(b, at(b.size() - 3), awkward[random() % 8]);
        break;
      case 3:
        // The new size is below the old one and may be 0, in which case no further edits follow.
        b.resize(at(b.size()));
        break;
      case 4: {
        size_t from = at(b.size()), n = 1 + at(16);
        // Copied out first, because a vector may not insert a range of its own elements into
        // itself. The range is cut at the end: from 95 with n 16 in 100 bytes takes 5.
        std::vector<char> part(b.begin() + from, b.begin() + std::min(b.size(), from + n));
        b.insert(b.begin() + from, part.begin(), part.end());
        break;
      }
      default: {
        size_t from = at(b.size()), n = 1 + at(16);
        // The start lies inside the buffer, so between 1 and 16 bytes go, fewer than n where the
        // end comes first.
        b.erase(b.begin() + from, b.begin() + std::min(b.size(), from + n));
        break;
      }
    }
  }
  return b;
}

// Mutations of the saved scene and of a file of format version 1, whose values the reader reads
// another way; every other mutation is read as a host without the Orvanti module reads it.
TEST_F(SceneStreamDamageTest, RandomMutationsLoadOrFailCleanly) {
  std::string version1Text = ReadBytes(std::string(ORVANTI_SCENE_FIXTURES) + "/version1.orv");
  const std::vector<char> version1(version1Text.begin(), version1Text.end());
  // One generator runs on through both files, so repeating a reported mutation means running the
  // loop from its start.
  std::mt19937 random(20261222);
  // as_const gives both pointers the same type, which the braced list needs: version1 is const and
  // the fixture's member is not.
  for (const std::vector<char>* original : {&std::as_const(valid), &version1}) {
    int failed = 0, loaded = 0;
    for (int i = 0; i < 3000; ++i) {
      std::vector<char> bytes = Mutate(*original, random);
      std::string error = Load(bytes, i % 2 == 1);
      if (error.empty()) {
        ++loaded;
      } else {
        ++failed;
        EXPECT_EQ(error.rfind("bad.orv: byte ", 0), 0u) << error;
      }
      // Also sees failures recorded inside Load, such as a leak or a failed save, and stops at the
      // first bad mutation instead of repeating the report thousands of times.
      if (HasFailure()) FAIL() << "stopped at mutation " << i;
    }
    std::printf("random mutations of version %d: %d loaded, %d refused\n",
                original == &valid ? 2 : 1, loaded, failed);
    // Applies to each file's 3000 mutations on its own, and would catch a mutator or reader that
    // lets most damage pass unnoticed.
    EXPECT_GT(failed, 1000);
    EXPECT_GT(loaded, 0) << "no mutation loaded: the test says nothing about what loads";
  }
}

}  // namespace
