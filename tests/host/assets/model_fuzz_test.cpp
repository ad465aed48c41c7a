// Mutated glTF, GLB and OBJ files, thousands of each from fixed seeds: every read either gives a
// sound model or a clear error, never a crash or a hang, and leaves no allocation behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

#include "host/assets/gltf_fixture.h"
#include "host/temp_folder.h"
#include "model_reader.h"

// Blocks alive through the global operator new, to see that a read frees all it took.
static std::atomic<long> liveBlocks{0};

// Every form of new and delete here ends in this pair of malloc and free, so one counter covers
// them all. A size of 0 asks for one byte, because malloc(0) may return null, which would look
// like being out of memory. The count goes up after the null check, so a throw leaves it as it
// was.
void* operator new(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  ++liveBlocks;
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
// This form reports failure by null instead of a throw, and counts a block when there is one.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  void* block = std::malloc(size ? size : 1);
  if (block) ++liveBlocks;
  return block;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Deleting null is allowed and took no block, so it returns before the counter; otherwise the
// count would drop with no new to match it.
void operator delete(void* block) noexcept {
  if (!block) return;
  --liveBlocks;
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
// The compiler may call the sized forms for a plain delete, so they have to reach the same
// counter; free needs no size.
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace {

using nlohmann::json;

constexpr int kFilesEachFormat = 2000;
constexpr size_t kBudget = size_t(64) << 20;

// A model read whole keeps what the renderer relies on.
void ExpectSound(const Model& model, const std::string& what) {
  // The ASSERT macros leave this function alone, so ReadOnce still goes on to compare the block
  // counts after a failure here.
  for (const TriangleMesh& mesh : model.meshes) {
    size_t vertices = mesh.positions.size();
    ASSERT_EQ(vertices, mesh.normals.size()) << what;
    // UVs lie flat, two floats to a vertex: 4 vertices have 8 floats, or none at all.
    ASSERT_TRUE(mesh.uvs.empty() || mesh.uvs.size() == 2 * vertices) << what;
    ASSERT_EQ(0u, mesh.indices.size() % 3) << what;
    for (uint32_t index : mesh.indices) ASSERT_LT(index, vertices) << what;
    for (const Point3& p : mesh.positions)
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << what;
    // -1 means no material. The size is cast to int because against an unsigned size -1 would turn
    // into a huge number and fail.
    ASSERT_TRUE(mesh.material >= -1 && mesh.material < int(model.materials.size())) << what;
  }
  for (const ModelInstance& instance : model.instances)
    ASSERT_TRUE(instance.mesh >= 0 && instance.mesh < int(model.meshes.size())) << what;
}

// Reads `path` and checks the outcome; the blocks alive before and after are the same. The
// libraries' statics are made on a first read, before any is counted.
void ReadOnce(const std::string& path, const std::string& folder, const std::string& what) {
  // Taken before the model exists and compared after the inner scope has destroyed the model and
  // the failure, so what they hold is not counted. The strings passed in live across both counts.
  // A failed expectation in between may also upset the count, as GoogleTest keeps a record of it.
  long before = liveBlocks.load();
  {
    Model model;
    Failure failure;
    if (ReadModel(path, kBudget, &model, &failure)) {
      ExpectSound(model, what);
    } else {
      EXPECT_TRUE(failure.code == ExitCode::kInputWrong || failure.code == ExitCode::kEnvironmentFailed)
          << what << ": " << failure.message;
      // find gives 0 when the message begins with the folder's path; a path missing or further
      // along fails.
      EXPECT_EQ(0u, failure.message.find(folder)) << what << ": " << failure.message;
      // A failed read must not hand back half a model.
      EXPECT_TRUE(model.meshes.empty() && model.instances.empty()) << what;
    }
  }
  EXPECT_EQ(before, liveBlocks.load()) << what << ": blocks left behind";
}

// The file before any mutation must read well, or the runs after it would show little.
void WarmUp(const std::string& path) {
  Model model;
  Failure failure;
  ASSERT_TRUE(ReadModel(path, kBudget, &model, &failure)) << failure.message;
}

// All choices are drawn from one engine, so a seed and the order of calls fix the whole run. One
// more draw anywhere changes all the mutations after it.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1. For n = 0 the upper bound would wrap round to the largest size_t, so it
  // gives 0 without a draw.
  size_t Below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random_) : 0; }

  // A few bytes overwritten, inserted, removed or copied elsewhere.
  void Bytes(std::string* bytes) {
    int edits = 1 + int(Below(4));
    // Removals can use up the string, and an empty one has no byte to choose, so the loop stops
    // there.
    for (int e = 0; e < edits && !bytes->empty(); ++e) {
      size_t at = Below(bytes->size());
      switch (Below(5)) {
        case 0: (*bytes)[at] = char(Below(256)); break;
        // The literal holds 11 bytes, the zero first, so Below(11) reaches all of them and not the
        // terminator. The space also ends the \x80 escape, which would otherwise take in the 9.
        case 1: (*bytes)[at] = "\0\xff\x7f\x80 9\"[{-."[Below(11)]; break;
        case 2: bytes->insert(at, 1, char(Below(256))); break;
        case 3: bytes->erase(at, 1 + Below(8)); break;
        default: {
          size_t length = 1 + Below(16);
          // substr stops at the string's end and makes a copy, so the string can be inserted into
          // itself.
          bytes->insert(Below(bytes->size()), bytes->substr(at, length));
        }
      }
    }
  }

  // One value somewhere in the document replaced by another that readers trip on.
  void Json(json* document) {
    // These pointers lead into the document and hold until it is changed; the one change comes
    // last.
    std::vector<json*> values;
    Collect(document, &values);
    // Collect puts the document first, so index 0 is skipped. The root is neither replaced nor
    // stripped of a key, so a second call still finds children to choose from.
    json* target = values[1 + Below(values.size() - 1)];  // the document stays an object
    // Built on the first call, which comes outside the span that ReadOnce measures. 4294967295 is
    // the largest uint32_t and 4294967296 the first value beyond it.
    static const json replacements[] = {
        -1, 0, 1, 2, 3, 7, 255, 65536, 4294967295u, 4294967296ull, 1e300, -1e300, 0.5, "",
        "../quad.bin", "/etc/passwd", "gone.bin", "data:application/octet-stream;base64,AAAA",
        "data:application/octet-stream;base64,@", nullptr, true, json::array(), json::object(),
        json::array({0}), json::array({0, 0, 0}), 5121, 5123, 5125, 5126, 5120};
    // About one time in eight a filled object loses a member, to try what the reader does without
    // it.
    if (Below(8) == 0 && target->is_object() && !target->empty()) {
      auto it = target->begin();
      std::advance(it, Below(target->size()));
      target->erase(it.key());
    } else {
      *target = replacements[Below(sizeof replacements / sizeof replacements[0])];
    }
  }

 private:
  static void Collect(json* value, std::vector<json*>* out) {
    out->push_back(value);
    if (value->is_object() || value->is_array())
      for (auto& child : *value) Collect(&child, out);
  }

  std::mt19937 random_;
};

// Two primitives over shared attributes, a hierarchy, a material with a picture: enough for
// mutations to reach every part of the reader.
GltfFixture Scene() {
  // Accessors are numbered in the order they are added: 0 positions, 1 indices, 2 UVs, 3 normals.
  // The sparse part and the meshes below use these numbers, so a new accessor belongs at the end.
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 1}, 3);
  gltf.Indices({0, 1, 2, 0, 2, 3, 0, 1, 4}, 5123);
  gltf.Floats({0, 1, 1, 1, 1, 0, 0, 0, 0.5f, 0.5f}, 2);
  gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
  // The normals' last two substituted by a sparse part, for mutations to reach.
  const uint8_t sparseIndices[] = {3, 4};
  const float sparseValues[] = {0, 1, 0, 1, 0, 0};
  int indexView = gltf.View(sparseIndices, sizeof sparseIndices);
  int valueView = gltf.View(sparseValues, sizeof sparseValues);
  gltf.document["accessors"][3]["sparse"] = {
      {"count", 2},
      {"indices", {{"bufferView", indexView}, {"componentType", 5121}}},
      {"values", {{"bufferView", valueView}}}};
  gltf.document["images"] = {{{"uri", "paint.png"}}};
  gltf.document["textures"] = {{{"source", 0}}};
  gltf.document["materials"] = {
      {{"name", "paint"},
       {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0.5, 0.5, 1}}, {"baseColorTexture", {{"index", 0}}}}}}};
  gltf.Mesh("quad", {{"POSITION", 0}, {"TEXCOORD_0", 2}, {"NORMAL", 3}}, 1, 0);
  // No indices and no normals here, so the reader also has to make both for a strip.
  gltf.document["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}, {"mode", 5}});
  gltf.Node({{"name", "root"}, {"children", {1, 2}}, {"translation", {1, 2, 3}}});
  gltf.Node({{"name", "a"}, {"mesh", 0}, {"rotation", {0, 0, 0, 1}}});
  gltf.Node({{"name", "b"}, {"mesh", 0}, {"scale", {2, 2, 2}}});
  return gltf;
}

TEST(ModelFuzz, MutatedGltfFilesReadOrFailCleanly) {
  TempFolder folder;
  GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
  GltfFixture base = Scene();
  std::string path = base.WriteGltf(folder.Path(), "quad");
  WarmUp(path);
  Mutator mutate(25);
  for (int i = 0; i < kFilesEachFormat; ++i) {
    json document = base.WithBuffer("quad.bin");
    std::string bin(base.bin.begin(), base.bin.end());
    switch (mutate.Below(3)) {
      case 0: mutate.Json(&document); break;
      case 1: mutate.Bytes(&bin); break;
      default: mutate.Json(&document), mutate.Json(&document);
    }
    // Bytes are edited after the dump, because dump throws on strings that are not valid UTF-8.
    std::string text = document.dump();
    if (mutate.Below(4) == 0) mutate.Bytes(&text);
    GltfFixture::Write(JoinPath(folder.Path(), "quad.bin"), bin);
    GltfFixture::Write(path, text);
    ReadOnce(path, folder.Path(), "glTF mutation " + std::to_string(i));
    if (HasFatalFailure() || HasFailure()) return;
  }
}

TEST(ModelFuzz, MutatedGlbFilesReadOrFailCleanly) {
  TempFolder folder;
  GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
  GltfFixture base = Scene();
  std::string path = base.WriteGlb(folder.Path(), "quad");
  WarmUp(path);
  Mutator mutate(2025);
  for (int i = 0; i < kFilesEachFormat; ++i) {
    // A fresh copy each round keeps mutations from piling up. With both draws going against it,
    // 1/2 x 1/3, about one file in six goes in unchanged.
    GltfFixture changed = base;
    if (mutate.Below(2)) mutate.Json(&changed.document);
    std::string bytes = changed.Glb();
    if (mutate.Below(3)) {
      mutate.Bytes(&bytes);
      // Half the time the header's length is made right again, so that the chunks are read.
      if (mutate.Below(2) && bytes.size() >= 12) {
        // The length is in bytes 8 to 11 of the header, hence the test for 12 bytes.
        uint32_t length = uint32_t(bytes.size());
        std::memcpy(&bytes[8], &length, 4);
      }
    }
    GltfFixture::Write(path, bytes);
    ReadOnce(path, folder.Path(), "GLB mutation " + std::to_string(i));
    if (HasFailure()) return;
  }
}

TEST(ModelFuzz, MutatedObjFilesReadOrFailCleanly) {
  TempFolder folder;
  GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
  const std::string obj =
      "mtllib quad.mtl\no quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\ng top\nusemtl paint\ns 1\n"
      "f 1/1 2/2 3/3 4/4\nf 1/1/1 2/2/1 5/3/1\ns off\nusemtl other\nf -1 -2 -3\nl 1 2\n";
  const std::string mtl = "newmtl paint\nKd 1 0.5 0.5\nmap_Kd paint.png\nnewmtl other\nKd 0 0 1\nd 0.5\n";
  // One list serves both files, so material statements also land in the OBJ and faces in the MTL.
  // The indices go past the 5 positions, 4 UVs and 1 normal above.
  const char* const lines[] = {"f 1 2", "f 0 1 2", "f 1 2 99", "f -9 1 2", "f 1/9 2/9 3/9",
                               "f 1//9 2 3", "v 1e999 0 0", "v nan 1 2", "vt", "vn 0 0 0",
                               "usemtl nowhere", "mtllib ../quad.mtl", "mtllib /quad.mtl",
                               "g", "o", "s 4294967295", "f 1/1/1/1 2 3", "map_Kd ../x.png",
                               "newmtl", "map_Kd gone.png", "Kd nan 1 1", "f 99999999999 1 2"};
  std::string path = JoinPath(folder.Path(), "quad.obj");
  GltfFixture::Write(JoinPath(folder.Path(), "quad.mtl"), mtl);
  GltfFixture::Write(path, obj);
  WarmUp(path);
  Mutator mutate(1234);
  for (int i = 0; i < kFilesEachFormat; ++i) {
    std::string o = obj, m = mtl;
    std::string* target = mutate.Below(4) == 0 ? &m : &o;
    int edits = 1 + int(mutate.Below(3));
    for (int e = 0; e < edits; ++e) {
      if (mutate.Below(2)) {
        // A statement put in at the start of a line.
        size_t at = target->find('\n', mutate.Below(target->size()));
        // An earlier edit may have taken the last newline; the statement then goes at the end of
        // the text.
        at = at == std::string::npos ? target->size() : at + 1;
        target->insert(at, std::string(lines[mutate.Below(sizeof lines / sizeof lines[0])]) + "\n");
      } else {
        mutate.Bytes(target);
      }
    }
    // Both files are written each round, as the round before may have changed either.
    GltfFixture::Write(JoinPath(folder.Path(), "quad.mtl"), m);
    GltfFixture::Write(path, o);
    ReadOnce(path, folder.Path(), "OBJ mutation " + std::to_string(i));
    if (HasFailure()) return;
  }
}

}  // namespace
