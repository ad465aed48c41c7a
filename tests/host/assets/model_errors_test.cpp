// Damaged and hostile model files: each fault is an error that names the file and the place (a
// JSON path, a line), with the exit it makes, and leaves no half-read model; a model too large
// for the address space is refused from its sizes before it is read.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <limits>

#include "host/assets/gltf_fixture.h"
#include "host/temp_folder.h"
#include "model_memory.h"
#include "model_reader.h"

namespace {

using nlohmann::json;

// Writes small models to a temporary folder, damages one detail in each and checks how ReadModel
// refuses them. The tables pair a damage with the fragments its message must hold; a loop writes
// each case's files and passes the path to ExpectRefused, which makes the shared checks. The glTF
// and GLB cases start from Quad(), the OBJ cases from kObj and kMtl, and one test reads these
// undamaged, so that a refusal can be put down to the damage. The last tests turn to size, with
// huge files or a tiny budget, and expect another exit code. The budget here, 64 * 1048576 =
// 67108864 bytes, is far above what the small fixtures hold, so size does not hide the fault under
// test.
constexpr size_t kBudget = size_t(64) << 20;

// A textured quad: POSITION (accessor 0), indices (1), TEXCOORD_0 (2), material 0 with a
// picture beside the file.
GltfFixture Quad() {
  // The order of the calls fixes the indices that the cases rely on. Each accessor makes one view,
  // so accessor and view numbers agree: positions take 4 * 12 = 48 bytes at offset 0, indices 6 *
  // 4 = 24 at 48, UVs 4 * 8 = 32 at 72. The buffer is thus 104 bytes, the number the length cases
  // expect; a change here moves the offsets and the expected messages.
  GltfFixture gltf;
  gltf.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3);
  gltf.Indices({0, 1, 2, 0, 2, 3}, 5125);
  // V runs downward in glTF, so the corner at (0, 0, 0) has UV (0, 1); the OBJ text further down
  // gives the same corner 0 0, as V runs upward there.
  gltf.Floats({0, 1, 1, 1, 1, 0, 0, 0}, 2);
  // The outermost braces make an array of one object. With one pair fewer, the JSON library would
  // take the key and value pair as an object, and index 0 would find no element.
  gltf.document["images"] = {{{"uri", "paint.png"}}};
  gltf.document["textures"] = {{{"source", 0}}};
  gltf.document["materials"] = {
      {{"name", "paint"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
  // The numbers are the accessor indices returned above, in call order: 0 positions, 2 UVs, then 1
  // for the indices and 0 for the material.
  gltf.Mesh("quad", {{"POSITION", 0}, {"TEXCOORD_0", 2}}, 1, 0);
  gltf.Node({{"name", "quad"}, {"mesh", 0}});
  return gltf;
}

// Overwrites one float of a view in the buffer. `element` counts floats, not vectors: in the
// quad's view 0, element 4 is the y of position 1 (3 + 1) and element 11 the z of position 3 (9 +
// 2). There is no range check, so the caller must stay inside the view. The JSON document is left
// as it was.
void PutFloat(GltfFixture* gltf, int view, size_t element, float value) {
  size_t offset = gltf->document["bufferViews"][view]["byteOffset"].get<size_t>();
  // The buffer is a vector of bytes, so the float goes in by memcpy rather than through a cast
  // pointer.
  std::memcpy(&gltf->bin[offset + 4 * element], &value, 4);
}

// A model with something in it, so that a read that fails is seen to empty it.
Model Filled() {
  // Pictures stay empty here, so the check on them in ExpectRefused shows that the read left none
  // of its own, while the other three lists must actually be cleared.
  Model model;
  model.meshes.resize(1);
  model.instances.resize(1);
  model.materials.resize(1);
  return model;
}

// `named` is the file the message starts with, when it is not `path` (an OBJ's MTL).
void ExpectRefused(const std::string& path, size_t budget, ExitCode code,
                   const std::vector<std::string>& parts, const std::string& name,
                   const std::string& named = "") {
  // Each call starts from a filled model and a fresh Failure, so nothing carries over from an
  // earlier case.
  Model model = Filled();
  Failure failure;
  // A read that succeeds ends this helper at once, since the failure would have nothing to check;
  // the calling test goes on to its next case.
  ASSERT_FALSE(ReadModel(path, budget, &model, &failure)) << name;
  EXPECT_EQ(int(code), int(failure.code)) << name << ": " << failure.message;
  // find must return 0, not merely succeed: the message has to begin with the whole path.
  EXPECT_EQ(0u, failure.message.find(named.empty() ? path : named))
      << name << ": the message names the file first: "
                                            << failure.message;
  // The fragments are looked for one by one, so their order in the message is not checked, and a
  // miss reports the one that is absent.
  for (const std::string& part : parts)
    EXPECT_NE(std::string::npos, failure.message.find(part))
        << name << ": expected \"" << part << "\" in: " << failure.message;
  // ReadModel must empty the caller's model when it fails, even though the model held entries
  // before the call.
  EXPECT_TRUE(model.meshes.empty() && model.instances.empty() && model.materials.empty() &&
              model.pictures.empty())
      << name << ": nothing half-read is left";
}

// Each case changes the JSON text or the buffer's bytes, then expects the JSON path of the fault.
// The numbers follow from the quad's layout: a count of 5 needs 5 * 12 = 60 bytes of a 48-byte
// view, and 3 sparse values from byte 8 end at 8 + 36 = 44 in a view of 24. The bad index is made
// by writing 4 at byte 48 + 8 = 56, the low byte of the third index, where the valid ones are 0 to
// 3.
TEST(ModelErrors, GltfFaultsNameTheirJsonPath) {
  // JSON has no way to write NaN or infinity as a number, so the cases put these into the binary
  // buffer.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // The first argument is for changing `bin` and for looking up offsets, the second for changing
    // the JSON. A change to the fixture's own `document` would not reach the file, because the
    // text was copied from it beforehand.
    std::function<void(GltfFixture*, json* text)> damage;
    std::vector<std::string> expected;
  } cases[] = {
      {"accessor past its buffer view", [](GltfFixture*, json* t) { (*t)["accessors"][0]["count"] = 5; },
       {"/accessors/0/count", "5 elements of 12 bytes", "bufferView 0 (48 bytes)"}},
      {"buffer view past its buffer",
       [](GltfFixture*, json* t) { (*t)["bufferViews"][2]["byteLength"] = 4000; },
       {"/bufferViews/2/byteLength", "pass the end of buffer 0"}},
      {"index past the vertices",
       [](GltfFixture* g, json*) { g->bin[g->document["bufferViews"][1]["byteOffset"].get<size_t>() + 8] = 4; },
       {"/accessors/1:", "index 4 (element 2) is past the 4 vertices of POSITION (/accessors/0)"}},
      {"NaN position", [&](GltfFixture* g, json*) { PutFloat(g, 0, 4, nan); },
       {"/accessors/0:", "position 1 is (1, nan, 0)", "must be finite"}},
      {"infinite position", [&](GltfFixture* g, json*) { PutFloat(g, 0, 11, -infinity); },
       {"/accessors/0:", "position 3 is (0, 1, -inf)"}},
      {"negative count", [](GltfFixture*, json* t) { (*t)["accessors"][0]["count"] = -1; },
       {"/accessors/0/count", "-1 is not an integer from 1 to 4294967295"}},
      {"huge count", [](GltfFixture*, json* t) { (*t)["accessors"][0]["count"] = 1000000000000; },
       {"/accessors/0/count", "1000000000000 is not an integer"}},
      {"fractional count", [](GltfFixture*, json* t) { (*t)["accessors"][0]["count"] = 2.5; },
       {"/accessors/0/count", "2.5 is not an integer"}},
      {"buffer URI up and out", [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "../quad.bin"; },
       {"/buffers/0/uri", "\"../quad.bin\" is a path that steps out of the model's folder"}},
      {"buffer URI up and out, escaped",
       [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "sub/%2E%2E/%2e%2e/quad.bin"; },
       {"/buffers/0/uri", "steps out of the model's folder"}},
      {"buffer URI with a backslash step",
       [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "sub\\..\\..\\quad.bin"; },
       {"/buffers/0/uri", "steps out"}},
      {"absolute buffer path", [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "/etc/passwd"; },
       {"/buffers/0/uri", "an absolute path"}},
      {"buffer on a drive", [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "C:/quad.bin"; },
       {"/buffers/0/uri", "an absolute path"}},
      {"buffer URI with a scheme",
       [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "file:///etc/passwd"; },
       {"/buffers/0/uri", "a scheme"}},
      {"buffer not found", [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "gone.bin"; },
       {"/buffers/0/uri", "\"gone.bin\"", "not found"}},
      {"buffer of another length", [](GltfFixture*, json* t) { (*t)["buffers"][0]["byteLength"] = 200; },
       {"/buffers/0/byteLength", "200 bytes, but \"quad.bin\" has 104"}},
      {"data URI not base64",
       [](GltfFixture*, json* t) {
         (*t)["buffers"][0]["uri"] = "data:application/octet-stream;base64,AAA*";
       },
       {"/buffers/0/uri", "not base64: character 3"}},
      {"data URI of a type glTF does not store",
       [](GltfFixture*, json* t) { (*t)["buffers"][0]["uri"] = "data:text/html,<b>"; },
       {"/buffers/0/uri", "not base64 of a type glTF stores"}},
      {"picture up and out", [](GltfFixture*, json* t) { (*t)["images"][0]["uri"] = "../paint.png"; },
       {"/images/0/uri", "steps out"}},
      {"picture not found", [](GltfFixture*, json* t) { (*t)["images"][0]["uri"] = "gone.png"; },
       {"/images/0/uri", "not found"}},
      {"node its own child", [](GltfFixture*, json* t) { (*t)["nodes"][0]["children"] = {0}; },
       {"/nodes/0/children/0", "a loop in the node hierarchy"}},
      {"loop of nodes",
       [](GltfFixture*, json* t) {
         (*t)["nodes"].push_back({{"children", {2}}});
         (*t)["nodes"].push_back({{"children", {1}}});
       },
       {"/nodes/1/children/0", "node 2 leads back to node 1: a loop in the node hierarchy"}},
      {"node of two parents",
       [](GltfFixture*, json* t) {
         (*t)["nodes"][0]["children"] = {1};
         (*t)["nodes"].push_back(json::object());
         (*t)["nodes"].push_back({{"children", {1}}});
       },
       {"/nodes/2/children/0", "already a child of node 0"}},
      {"mesh index past the meshes", [](GltfFixture*, json* t) { (*t)["nodes"][0]["mesh"] = 3; },
       {"/nodes/0/mesh", "3 is not the index of one of the file's 1 meshes"}},
      {"required extension", [](GltfFixture*, json* t) { (*t)["extensionsRequired"] = {"KHR_draco_mesh_compression"}; },
       {"/extensionsRequired/0", "KHR_draco_mesh_compression", "does not support"}},
      {"attribute counts that differ", [](GltfFixture*, json* t) { (*t)["accessors"][2]["count"] = 3; },
       {"/accessors/2/count", "3 TEXCOORD_0 values, but POSITION (/accessors/0) has 4"}},
      {"indices of floats", [](GltfFixture*, json* t) { (*t)["accessors"][1]["componentType"] = 5126; },
       {"/accessors/1/componentType", "5126: indices are"}},
      {"sparse accessor without its count",
       [](GltfFixture*, json* t) { (*t)["accessors"][0]["sparse"] = json::object(); },
       {"/accessors/0/sparse", "has no count"}},
      {"sparse values past their view",
       [](GltfFixture*, json* t) {
         (*t)["accessors"][0]["sparse"] = {{"count", 3},
                                           {"indices", {{"bufferView", 1}, {"componentType", 5125}}},
                                           {"values", {{"bufferView", 1}, {"byteOffset", 8}}}};
       },
       {"/accessors/0/sparse/count", "3 sparse values of 12 bytes from byte 8 pass the end of bufferView 1"}},
      {"sparse indices out of order",
       [](GltfFixture*, json* t) {
         // The quad's indices 0 1 2 0 as sparse indices: the fourth is not above the third.
         (*t)["accessors"][0]["sparse"] = {{"count", 4},
                                           {"indices", {{"bufferView", 1}, {"componentType", 5125}}},
                                           {"values", {{"bufferView", 0}}}};
       },
       {"/accessors/0:", "sparse index 0 (element 3) is not above the one before it"}},
      {"not glTF 2", [](GltfFixture*, json* t) { (*t)["asset"]["version"] = "1.0"; },
       {"/asset/version", "reads glTF 2.x"}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that one case's files are not there for the next; a leftover
    // file could satisfy a case that expects "not found".
    TempFolder folder;
    // The picture must exist, or its absence could be reported in place of the fault under test.
    // The bytes are not a real image, and the test of undamaged fixtures expects a read to succeed
    // with them.
    GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
    GltfFixture gltf = Quad();
    // The text is taken before the damage, so it carries the correct buffer length and URI for a
    // case to spoil.
    json text = gltf.WithBuffer("quad.bin");
    c.damage(&gltf, &text);
    // Written after the damage, so that changed bytes such as the NaN reach the disk. The file
    // keeps this name even where a case points the URI elsewhere.
    GltfFixture::Write(JoinPath(folder.Path(), "quad.bin"), std::string(gltf.bin.begin(), gltf.bin.end()));
    std::string path = JoinPath(folder.Path(), "quad.gltf");
    GltfFixture::Write(path, text.dump());
    ExpectRefused(path, kBudget, ExitCode::kInputWrong, c.expected, c.name);
  }
}

// Here a case supplies the file's whole contents, so it can break the GLB framing or the JSON
// syntax itself. In a GLB the version starts at byte 4 and the JSON chunk's length at byte 12,
// both little-endian. Setting byte 14 to 0x7f therefore makes that length at least 127 * 65536 =
// 8323072, far past the end of the file.
TEST(ModelErrors, DamagedGltfContainersAndJson) {
  struct Case {
    const char* name;
    // Takes the intact quad and returns the bytes to write; the cases that need no quad ignore it.
    std::function<std::string(const GltfFixture&)> bytes;
    // Becomes the file's extension, so the same kind of contents can be offered as a GLB or as
    // plain glTF: JSON text under "glb" must be refused as no GLB.
    const char* extension;
    std::vector<std::string> expected;
  } cases[] = {
      {"GLB longer than it says",
       [](const GltfFixture& g) { return g.Glb() + std::string(4, '\0'); }, "glb",
       {"GLB header", "its length says", "but the file has"}},
      {"GLB cut short", [](const GltfFixture& g) { std::string b = g.Glb(); return b.substr(0, b.size() - 8); },
       "glb", {"GLB header", "its length says"}},
      {"GLB of version 1",
       [](const GltfFixture& g) { std::string b = g.Glb(); b[4] = 1; return b; }, "glb",
       {"GLB header", "version 1"}},
      {"GLB chunk past the end",
       [](const GltfFixture& g) { std::string b = g.Glb(); b[14] = 0x7f; return b; }, "glb",
       {"GLB header", "JSON chunk's length"}},
      {"not a GLB", [](const GltfFixture&) { return std::string("{\"asset\": {}}"); }, "glb",
       {"not a GLB file"}},
      {"not JSON", [](const GltfFixture&) { return std::string("{\"asset\": [1, 2"); }, "gltf",
       {"not JSON"}},
      {"JSON too deep",
       [](const GltfFixture&) { return std::string(1000, '[') + std::string(1000, ']'); }, "gltf",
       {"nested deeper than 64 levels"}},
      {"no asset", [](const GltfFixture&) { return std::string("{\"nodes\": []}"); }, "gltf",
       {"/asset", "not a glTF document"}},
      {"GLB buffer longer than its chunk",
       [](const GltfFixture& g) { return g.Glb(4096); }, "glb",
       {"/buffers/0/byteLength", "4096 bytes, but the GLB's binary chunk holds 104"}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
    std::string path = JoinPath(folder.Path(), std::string("quad.") + c.extension);
    GltfFixture::Write(path, c.bytes(Quad()));
    ExpectRefused(path, kBudget, ExitCode::kInputWrong, c.expected, c.name);
  }
}

// The quad's OBJ and MTL, each line's number in a comment where a case damages it.
const char* const kObj =
    "mtllib quad.mtl\n"       // 1
    "v 0 0 0\n"               // 2
    "v 1 0 0\n"               // 3
    "v 1 1 0\n"               // 4
    "v 0 1 0\n"               // 5
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"  // 6-9
    "usemtl paint\n"          // 10
    "f 1/1 2/2 3/3 4/4\n";    // 11
const char* const kMtl = "newmtl paint\nKd 1 1 1\nmap_Kd paint.png\n";

// Changes the first occurrence of `from` and returns the result; `text` is a copy, so the
// constants stay intact. A `from` that is not found fails the check, and replace then throws
// std::out_of_range. The replacements used below hold no line break, which keeps the line numbers
// in the expected messages valid.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return text.replace(at, from.size(), to);
}

TEST(ModelErrors, ObjFaultsNameTheirLine) {
  // 300 corners that cycle through 1 2 3 4: every index is valid, so the number of corners, above
  // the limit of 255, is the one thing wrong.
  std::string longFace = "f";
  for (int i = 0; i < 300; ++i) longFace += " " + std::to_string(i % 4 + 1);
  // A case holds both texts complete, one of them usually unchanged. Position numbers count from 1
  // and negative ones back from the latest: with four positions -1 is the fourth, and -6 would be
  // 4 + 1 - 6 = -1, before the first. The value 1e999 is beyond the range of a double, which is
  // how text can give an infinite position.
  struct Case {
    const char* name;
    std::string obj, mtl;
    std::vector<std::string> expected;
    // The file the message must start with. The two picture cases set it to the MTL, since the
    // faulty line is there although the OBJ is what gets read.
    const char* named = "quad.obj";
  } cases[] = {
      {"position index past the positions", Replaced(kObj, "f 1/1 2/2 3/3 4/4", "f 1 2 9"), kMtl,
       {"quad.obj: line 11: position 9 is past the file's 4 v statements"}},
      {"UV index past the UVs", Replaced(kObj, "3/3 4/4", "3/3 4/7"), kMtl,
       {"quad.obj: line 11: UV 7 is past the file's 4 vt statements"}},
      {"relative index before the first", Replaced(kObj, "f 1/1 2/2 3/3 4/4", "f -1 -2 -6"), kMtl,
       {"quad.obj: line 11: position"}},
      {"zero index", Replaced(kObj, "f 1/1 2/2 3/3 4/4", "f 0 1 2"), kMtl, {"quad.obj: ", "line 11"}},
      {"infinite position", Replaced(kObj, "v 1 1 0", "v 1 1e999 0"), kMtl,
       {"quad.obj: line 4: position 3 is not finite"}},
      {"face of too many corners", Replaced(kObj, "f 1/1 2/2 3/3 4/4", longFace), kMtl,
       {"quad.obj: line 11: a face of more than 255 corners"}},
      {"material library up and out", Replaced(kObj, "mtllib quad.mtl", "mtllib ../quad.mtl"), kMtl,
       {"quad.obj: line 1: mtllib \"../quad.mtl\" is a path that steps out"}},
      {"material library absolute", Replaced(kObj, "mtllib quad.mtl", "mtllib /etc/quad.mtl"), kMtl,
       {"quad.obj: line 1: mtllib \"/etc/quad.mtl\" is an absolute path"}},
      {"material library not found", Replaced(kObj, "mtllib quad.mtl", "mtllib gone.mtl"), kMtl,
       {"quad.obj: line 1: mtllib \"gone.mtl\"", "not found"}},
      {"picture up and out", kObj, Replaced(kMtl, "map_Kd paint.png", "map_Kd ../../paint.png"),
       {"quad.mtl: line 3: map_Kd \"../../paint.png\" is a path that steps out"}, "quad.mtl"},
      {"picture not found", kObj, Replaced(kMtl, "map_Kd paint.png", "map_Kd -s 2 2 1 gone.png"),
       {"quad.mtl: line 3: map_Kd \"gone.png\"", "not found"}, "quad.mtl"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
    GltfFixture::Write(JoinPath(folder.Path(), "quad.mtl"), c.mtl);
    std::string path = JoinPath(folder.Path(), "quad.obj");
    GltfFixture::Write(path, c.obj);
    // The path to read is the OBJ's in every case; the last argument gives the file to be blamed.
    ExpectRefused(path, kBudget, ExitCode::kInputWrong, c.expected, c.name,
                  JoinPath(folder.Path(), c.named));
  }
}

// The control for the tests above: the same quad as .gltf, .glb and OBJ must read without error,
// or a refusal there would prove nothing about the damage.
TEST(ModelErrors, TheUndamagedFixturesRead) {
  TempFolder folder;
  GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
  GltfFixture::Write(JoinPath(folder.Path(), "quad.mtl"), kMtl);
  std::string obj = JoinPath(folder.Path(), "quad.obj");
  GltfFixture::Write(obj, kObj);
  // The list is built in full before the loop starts, so all the files are written before the
  // first read.
  for (const std::string& path : {Quad().WriteGltf(folder.Path(), "quad"), Quad().WriteGlb(folder.Path(), "quad"), obj}) {
    Model model;
    Failure failure;
    EXPECT_TRUE(ReadModel(path, kBudget, &model, &failure)) << failure.message;
    EXPECT_EQ(1u, model.meshes.size()) << path;
    // The texture name comes out the same from the glTF image's URI and from the MTL's map_Kd.
    // at() throws if there is no material, which fails the test instead of reading past the end.
    EXPECT_EQ("paint.png", model.materials.at(0).baseColourTexture) << path;
  }
}

TEST(ModelErrors, FilesThatAreNoModelOrNotThere) {
  TempFolder folder;
  std::string fbx = JoinPath(folder.Path(), "robot.fbx");
  GltfFixture::Write(fbx, "binary");
  ExpectRefused(fbx, kBudget, ExitCode::kInputWrong, {"not a model file the host reads"}, "fbx");
  // One name for each format, as a missing file must give the same message and exit whichever
  // format it would have been.
  for (const char* name : {"gone.glb", "gone.gltf", "gone.obj"})
    ExpectRefused(JoinPath(folder.Path(), name), kBudget, ExitCode::kInputWrong, {": not found"}, name);
}

// A file of `size` bytes that takes no disk: its end set past what was written.
bool MakeSparseFile(const std::string& path, uint64_t size, const std::string& head) {
  // CREATE_ALWAYS replaces a file that is already there, so the length comes from this call alone.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // An empty `head` is a write of 0 bytes, as for big.bin; the OBJ gets one real statement at its
  // start.
  bool ok = WriteFile(file, head.data(), DWORD(head.size()), &written, nullptr) != 0;
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  // SetEndOfFile cuts or extends the file at the current pointer, so the pointer must be moved
  // first. The 64-bit call is needed because 3500000000 does not fit a signed 32-bit offset. After
  // a failure the remaining steps are skipped, but the handle is still closed.
  ok = ok && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

// 3.5 GB of model: more than the 32-bit host can hold, refused with exit 4 from the file's
// sizes and counts alone; reading it would end in an allocation failure.
TEST(ModelErrors, AModelTooLargeForTheAddressSpaceIsRefusedBeforeItIsRead) {
  TempFolder folder;
  // Without indices three positions make a triangle: 3500000000 / 12 = 291666666 positions, and a
  // third of that is the 97222222 triangles in the expected message. The count also stays below
  // the 4294967295 that an accessor may have, so size is the only ground for refusal.
  const uint64_t size = 3500000000ull;
  ASSERT_TRUE(MakeSparseFile(JoinPath(folder.Path(), "big.bin"), size, ""));
  GltfFixture gltf;
  // Buffers, views and accessors are set by hand because the fixture's own methods would need the
  // bytes in memory; WithBuffer would also give the length of the empty `bin`, 0.
  gltf.document["buffers"] = {{{"uri", "big.bin"}, {"byteLength", size}}};
  gltf.document["bufferViews"] = {{{"buffer", 0}, {"byteLength", size}}};
  gltf.document["accessors"] = {{{"bufferView", 0}, {"componentType", 5126}, {"count", size / 12}, {"type", "VEC3"}}};
  gltf.Mesh("big", {{"POSITION", 0}});
  gltf.Node({{"mesh", 0}});
  std::string path = JoinPath(folder.Path(), "big.gltf");
  GltfFixture::Write(path, gltf.document.dump());
  ExpectRefused(path, kModelMemory, ExitCode::kEnvironmentFailed,
                {"reading it takes", "for 97222222 triangles", "a model may take 2.88 GB here, about"},
                "glTF");

  std::string obj = JoinPath(folder.Path(), "big.obj");
  ASSERT_TRUE(MakeSparseFile(obj, size, "v 0 0 0\n"));
  // The 3.26 GB is the file's size in units of 2^30 bytes: 3500000000 / 1073741824 = 3.26. No
  // triangle count stands in the message, as it would take reading the statements to know it.
  ExpectRefused(obj, kModelMemory, ExitCode::kEnvironmentFailed,
                {"reading it takes 3.26 GB at its peak; a model may take 2.88 GB here"}, "OBJ");
}

// Under a small budget the same refusal comes from the counts of a file that is read (an OBJ's
// statements), or from the file's size alone (a GLB's JSON, before it is parsed).
TEST(ModelErrors, ABudgetTooSmallForTheMeshIsRefusedWithWhatFits) {
  TempFolder folder;
  GltfFixture::Write(JoinPath(folder.Path(), "paint.png"), "a picture");
  GltfFixture::Write(JoinPath(folder.Path(), "quad.mtl"), kMtl);
  std::string obj = JoinPath(folder.Path(), "quad.obj");
  GltfFixture::Write(obj, kObj);
  // 500 bytes show as 0.00 GB when rounded to two decimals.
  ExpectRefused(Quad().WriteGlb(folder.Path(), "quad"), 500, ExitCode::kEnvironmentFailed,
                {"reading it takes", "a model may take 0.00 GB here"}, "GLB");
  // The OBJ text is little more than 100 bytes, so it is small enough to be read and counted
  // before the refusal. Its one face of four corners makes 2 triangles, and the message adds how
  // many of them would fit.
  ExpectRefused(obj, 500, ExitCode::kEnvironmentFailed,
                {"reading it takes", "for 2 triangles; a model may take 0.00 GB here, about 1 of its triangles"},
                "OBJ");
}

}  // namespace
