/*
 * Turns an OBJ file into a Model in steps that refuse a bad or oversized file as early as they
 * can. The statements are counted and the peak memory worked out before tinyobjloader parses the
 * same bytes, asking CheckedMaterialReader for the libraries. ObjConversion then checks the parsed
 * arrays, sums smooth normals over the whole file, and only after that welds corners into meshes.
 * The file's bytes stay in memory throughout, because a fault found in the parsed arrays is traced
 * to its line by scanning the text again.
 */
#include "obj_reader.h"

#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdint>
#include <istream>
#include <map>
#include <streambuf>
#include <unordered_map>

#include "face_normal.h"
#include "host_paths.h"
#include "model_memory.h"
#include "model_paths.h"
#include "obj_statements.h"

namespace {

// A stream over bytes already in memory, so that the file is not copied again to be parsed.
class MemoryStream : private std::streambuf, public std::istream {
 public:
  MemoryStream(const std::vector<unsigned char>& bytes) : std::istream(this) {
    // setg wants char*, hence the casts; only a get area is set, so nothing is written through it.
    // With no underflow override, the last byte is followed by end of file. The bytes are borrowed
    // and must outlive the stream.
    char* begin = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
  }
};

const char* Text(const std::vector<unsigned char>& bytes) {
  return reinterpret_cast<const char*>(bytes.data());
}

// Strips line ends and full stops in whatever order they come: "bad face.\n" becomes "bad face".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text;
}

// tinyobjloader's material libraries, read only from the model's folder tree; the first fault
// is kept with the line of the mtllib statement that named the library.
class CheckedMaterialReader : public tinyobj::MaterialReader {
 public:
  CheckedMaterialReader(const std::string& objPath, const std::vector<unsigned char>& obj)
      : objPath_(objPath), folder_(FolderOf(objPath)), obj_(obj) {}

  // Returning false does not make LoadObj fail: it goes on with a warning and no materials from
  // this library. The fault kept here is what lets ReadObj refuse the file.
  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* names, std::string* warn, std::string* err) override {
    std::string path, why;
    std::vector<unsigned char> bytes;
    if (!ModelRelativePath(folder_, name, &path, &why)) {
      Fault(name, "\"" + name + "\" is " + why);
      return false;
    }
    if (!ReadModelFile(path, &bytes, &why)) {
      Fault(name, "\"" + name + "\" (" + path + "): " + why);
      return false;
    }
    MemoryStream stream(bytes);
    tinyobj::LoadMtl(names, materials, &stream, warn, err);
    // LoadMtl appends to the materials of earlier libraries, so only the new entries are filled,
    // with the index this library is about to get; the resize must come before the push_back.
    // Libraries of 2 and then 3 materials give 0, 0, 1, 1, 1.
    materialLibrary_.resize(materials->size(), libraries_.size());
    libraries_.push_back({path, std::move(bytes)});
    return true;
  }

  // The library a material came from, for the line of its map_Kd.
  struct Library {
    std::string path;
    std::vector<unsigned char> bytes;
  };
  const Library& LibraryOf(size_t material) const { return libraries_[materialLibrary_[material]]; }
  const std::string& FirstFault() const { return fault_; }

 private:
  void Fault(const std::string& name, const std::string& what) {
    if (!fault_.empty()) return;
    size_t line = ObjStatementLineNaming(Text(obj_), obj_.size(), "mtllib", name);
    fault_ = objPath_ + ": line " + std::to_string(line) + ": mtllib " + what;
  }

  std::string objPath_, folder_;
  const std::vector<unsigned char>& obj_;
  std::vector<Library> libraries_;
  std::vector<size_t> materialLibrary_;  // a material's library, in the materials' order
  std::string fault_;
};

// What makes a vertex distinct: its position and UV, with its normal, or its smoothing group
// when it has no normal (or, outside any group, the face itself: flat).
struct VertexKey {
  int32_t position, uv;
  int64_t shading;
  bool operator==(const VertexKey& o) const {
    return position == o.position && uv == o.uv && shading == o.shading;
  }
};
// Covers the same three fields as operator==, so equal keys hash alike. The last shift folds the
// high half, where the multiplications and shifts carry bits, into the low half.
struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const {
    uint64_t h = uint64_t(uint32_t(k.position)) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(uint32_t(k.uv)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
    h ^= (uint64_t(k.shading) + 0x94D049BB133111EBull + (h << 6) + (h >> 2));
    return size_t(h ^ (h >> 32));
  }
};

// Converts one parsed file, once. smooth_ has to be complete before Shape reads it, and Shape
// indexes the arrays unchecked because GatherSmoothNormals has checked every corner by then. The
// path, bytes and attrib are references, so they must outlive the object.
class ObjConversion {
 public:
  ObjConversion(const std::string& path, const std::vector<unsigned char>& bytes,
                const tinyobj::attrib_t& attrib, Model* model, Failure* failure)
      : path_(path), bytes_(bytes), attrib_(attrib), model_(model), failure_(failure) {}

  bool Run(const std::vector<tinyobj::shape_t>& shapes) {
    if (!Values()) return false;
    uint64_t face = 0;
    // Smoothing groups span the file: a vertex's normal gathers every face of its group round
    // its position, whatever its object or material.
    for (const tinyobj::shape_t& shape : shapes)
      if (!GatherSmoothNormals(shape.mesh, &face)) return false;
    // Both passes count faces across all shapes. In the second the number only keeps the vertices
    // of flat faces apart, so it must not start again at each shape.
    face = 0;
    for (const tinyobj::shape_t& shape : shapes) Shape(shape, &face);
    // The arrays grew by doubling: what a render holds is what they use.
    for (TriangleMesh& mesh : model_->meshes) {
      mesh.positions.shrink_to_fit();
      mesh.normals.shrink_to_fit();
      mesh.uvs.shrink_to_fit();
      mesh.indices.shrink_to_fit();
    }
    return true;
  }

 private:
  bool Error(size_t line, const std::string& what) {
    return Fail(failure_, ExitCode::kInputWrong,
                path_ + ": line " + std::to_string(line) + ": " + what);
  }
  size_t Line(const char* keyword, uint64_t ordinal) const {
    return ObjStatementLine(Text(bytes_), bytes_.size(), keyword, ordinal);
  }

  bool Values() {
    const std::vector<tinyobj::real_t>& v = attrib_.vertices;
    // Three numbers make a position: i = 7 is the y of the third, 7 / 3 = 2 is its ordinal from 0
    // for Line, and the message says position 3.
    for (size_t i = 0; i < v.size(); ++i)
      if (!std::isfinite(v[i]))
        return Error(Line("v", i / 3), "position " + std::to_string(i / 3 + 1) +
                                           " is not finite: a position must be");
    for (size_t i = 0; i < attrib_.normals.size(); ++i)
      if (!std::isfinite(attrib_.normals[i]))
        return Error(Line("vn", i / 3), "normal " + std::to_string(i / 3 + 1) + " is not finite");
    for (size_t i = 0; i < attrib_.texcoords.size(); ++i)
      if (!std::isfinite(attrib_.texcoords[i]))
        return Error(Line("vt", i / 2), "UV " + std::to_string(i / 2 + 1) + " is not finite");
    return true;
  }

  Point3 Position(int i) const {
    // The index must have passed CheckCorner. The product is taken in size_t because 3 * 800000000
    // would already overflow an int.
    const tinyobj::real_t* p = &attrib_.vertices[3 * size_t(i)];
    return Point3(p[0], p[1], p[2]);
  }

  // Each corner's indices inside the file's arrays, checked; `face` numbers the faces of the file.
  bool CheckCorner(const tinyobj::index_t& c, uint64_t face) {
    auto past = [&](int index, size_t count, const char* what, const char* keyword) {
      return Error(Line("f", face), std::string(what) + " " + std::to_string(index + 1) +
                                        " is past the file's " + std::to_string(count) + " " +
                                        keyword + " statements");
    };
    size_t positions = attrib_.vertices.size() / 3, uvs = attrib_.texcoords.size() / 2,
           normals = attrib_.normals.size() / 3;
    // Indices are from 0 here and from 1 in the message: "f 1 2 9" in a file of 8 positions gives
    // index 8, which is reported as position 9. A UV or normal may be -1, for a corner that has
    // none; a position may not.
    if (c.vertex_index < 0 || size_t(c.vertex_index) >= positions)
      return past(c.vertex_index, positions, "position", "v");
    if (c.texcoord_index < -1 || (c.texcoord_index >= 0 && size_t(c.texcoord_index) >= uvs))
      return past(c.texcoord_index, uvs, "UV", "vt");
    if (c.normal_index < -1 || (c.normal_index >= 0 && size_t(c.normal_index) >= normals))
      return past(c.normal_index, normals, "normal", "vn");
    return true;
  }

  // Newell's normal of a polygon: unit, counter-clockwise, sound for a face that is not flat.
  Point3 PolygonNormal(const tinyobj::index_t* corners, size_t n) const {
    if (n == 3)
      return FaceNormal(Position(corners[0].vertex_index), Position(corners[1].vertex_index),
                        Position(corners[2].vertex_index));
    Point3 sum;
    for (size_t i = 0; i < n; ++i) {
      Point3 a = Position(corners[i].vertex_index), b = Position(corners[(i + 1) % n].vertex_index);
      // The sum's length is twice the polygon's area. For the unit square (0,0,0), (1,0,0),
      // (1,1,0), (0,1,0) only the third edge adds anything, (1 - 0) * (1 + 1) = 2 in z, so the
      // normal is (0,0,1).
      sum += Point3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    float length = sum.Length();
    // Corners all on one line or at one point sum to zero; they get a fixed direction instead of a
    // division by zero.
    return length > 0 ? sum / length : Point3(0, 1, 0);
  }

  static uint64_t SmoothKey(int position, unsigned group) {
    // The position fills the high 32 bits and the group the low 32, so no two pairs share a key:
    // position 2 in group 1 is 8589934593.
    return uint64_t(uint32_t(position)) << 32 | group;
  }

  bool GatherSmoothNormals(const tinyobj::mesh_t& mesh, uint64_t* face) {
    size_t first = 0;
    for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f, ++*face) {
      size_t n = mesh.num_face_vertices[f];
      const tinyobj::index_t* corners = &mesh.indices[first];
      first += n;
      // This comes before the test of the group, so that faces outside any group are checked too.
      for (size_t k = 0; k < n; ++k)
        if (!CheckCorner(corners[k], *face)) return false;
      unsigned group = mesh.smoothing_group_ids[f];
      if (group == 0) continue;
      Point3 normal = PolygonNormal(corners, n);
      // Corners that bring their own normal never read the sum, and do not add to it either.
      for (size_t k = 0; k < n; ++k)
        if (corners[k].normal_index < 0) smooth_[SmoothKey(corners[k].vertex_index, group)] += normal;
    }
    return true;
  }

  // The faces of a group or object, one TriangleMesh for each material they use: a group that
  // comes back later in the file, or whose material changes, goes on in the same mesh.
  void Shape(const tinyobj::shape_t& shape, uint64_t* face) {
    const tinyobj::mesh_t& mesh = shape.mesh;
    std::string name = shape.name.empty() ? FileNameOf(path_) : shape.name;
    size_t first = 0;
    for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f, ++*face) {
      size_t n = mesh.num_face_vertices[f];
      const tinyobj::index_t* corners = &mesh.indices[first];
      first += n;
      int material = mesh.material_ids[f];
      auto found = pieces_.find({name, material});
      if (found == pieces_.end()) {
        // The mesh's index is the size of model_->meshes before the push_back below, so the order
        // of the two matters.
        found = pieces_.emplace(std::make_pair(name, material), Piece{model_->meshes.size(), {}, false}).first;
        TriangleMesh piece;
        piece.name = name;
        piece.material = material;
        model_->meshes.push_back(std::move(piece));
        model_->instances.push_back({name, int(found->second.mesh), AffineTransform()});
      }
      // Looked up again for each face: a push_back for a new piece may move the meshes, which is
      // why a Piece holds an index and not a pointer.
      TriangleMesh& out = model_->meshes[found->second.mesh];
      auto& vertices = found->second.welded;
      unsigned group = mesh.smoothing_group_ids[f];
      Point3 faceNormal = PolygonNormal(corners, n);
      // Room for any face that gets here, since ReadObj refuses a file with a face of more than
      // 255 corners.
      uint32_t index[256];
      for (size_t k = 0; k < n; ++k) {
        const tinyobj::index_t& c = corners[k];
        // The three kinds of shading use ranges that cannot meet: normal 4 is 4, smoothing group 3
        // is -4 (the largest group reaches only -4294967296), and flat face 7 is INT64_MIN + 7.
        VertexKey key{c.vertex_index, c.texcoord_index,
                      c.normal_index >= 0 ? c.normal_index
                      : group != 0        ? -1 - int64_t(group)
                                          : INT64_MIN + int64_t(*face)};
        // A new key takes the index its position is about to get; a known one returns the index
        // given earlier. Two quads of one group sharing an edge, with no UVs or normals, make 6
        // vertices from 8 corners.
        auto [at, added] = vertices.emplace(key, uint32_t(out.positions.size()));
        index[k] = at->second;
        if (!added) continue;
        out.positions.push_back(Position(c.vertex_index));
        Point3 normal = faceNormal;
        if (c.normal_index >= 0) {
          const tinyobj::real_t* p = &attrib_.normals[3 * size_t(c.normal_index)];
          normal = Point3(p[0], p[1], p[2]);
        } else if (group != 0) {
          normal = smooth_[SmoothKey(c.vertex_index, group)];
        }
        float length = normal.Length();
        // The file's normals need not be unit, and a group's sum may cancel, as (0,0,1) and
        // (0,0,-1) do; a zero length falls back to the face's normal.
        out.normals.push_back(length > 0 ? normal / length : faceNormal);
        // This vertex's position is already pushed, hence the - 1 below: if it is the fifth, the
        // four before it get 8 zeros and its own pair makes 10. From then on every new vertex adds
        // a pair, so uvs stays at two floats a vertex.
        if (c.texcoord_index >= 0 && !found->second.uvs) {
          // The first UV of the mesh: the vertices before it had none.
          out.uvs.assign(2 * (out.positions.size() - 1), 0.0f);
          found->second.uvs = true;
        }
        if (found->second.uvs) {
          // OBJ's v runs up from the picture's bottom, as the maps' does.
          bool has = c.texcoord_index >= 0;
          out.uvs.push_back(has ? attrib_.texcoords[2 * size_t(c.texcoord_index)] : 0.0f);
          out.uvs.push_back(has ? attrib_.texcoords[2 * size_t(c.texcoord_index) + 1] : 0.0f);
        }
      }
      // A fan from the first corner.
      for (size_t k = 1; k + 1 < n; ++k)
        out.indices.insert(out.indices.end(), {index[0], index[k], index[k + 1]});
    }
  }

  const std::string& path_;
  const std::vector<unsigned char>& bytes_;
  const tinyobj::attrib_t& attrib_;
  Model* model_;
  Failure* failure_;
  std::unordered_map<uint64_t, Point3> smooth_;  // (position, group) -> sum of face normals
  struct Piece {
    size_t mesh;  // in model_->meshes
    // Each piece welds by itself, so a corner shared by two materials becomes a vertex in both
    // meshes.
    std::unordered_map<VertexKey, uint32_t, VertexKeyHash> welded;
    bool uvs = false;  // whether a vertex so far had a UV
  };
  std::map<std::pair<std::string, int>, Piece> pieces_;  // by name and material
};

// What tinyobjloader and the conversion hold at their peak, from the statements' counts; each of
// tinyobjloader's arrays grows by doubling, so it may hold twice what it uses.
uint64_t ObjPeakBytes(const ObjStatements& counts, uint64_t fileBytes) {
  // A face of n corners fans into n - 2 triangles: a quad and a triangle give 7 - 2 * 2 = 3. Only
  // faces of 3 corners or more are counted, so this cannot go below zero.
  uint64_t triangles = counts.corners - 2 * counts.faces;
  // For a cube of 8 positions and 6 quads, with no UVs or normals: 2 * (96 + 576 + 288) = 1920
  // bytes.
  uint64_t parsed = 2 * (counts.positions * 12 + counts.uvs * 8 + counts.normals * 12 +
                         counts.corners * 24 + counts.faces * 48);
  // Corners stand in for vertices, the most there can be if none are welded.
  return fileBytes + parsed + MeshBytes(counts.corners, triangles, counts.uvs > 0) +
         WeldingBytes(counts.corners);
}

}  // namespace

bool ReadObj(const std::string& path, size_t memoryBudget, Model* model, Failure* failure) {
  auto error = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, path + ": " + what);
  };
  uint64_t fileSize = 0;
  std::string why;
  if (!ModelFileSize(path, &fileSize, &why)) return error(why);
  // Tested before the bytes are read; the triangles are not known yet, so 0 is passed.
  if (fileSize > memoryBudget) return FailTooLarge(failure, path, fileSize, 0, memoryBudget);
  std::vector<unsigned char> bytes;
  if (!ReadModelFile(path, &bytes, &why)) return error(why);

  ObjStatements counts = CountObjStatements(Text(bytes), bytes.size());
  uint64_t triangles = counts.corners - 2 * counts.faces;
  uint64_t peak = ObjPeakBytes(counts, bytes.size());
  if (peak > memoryBudget) return FailTooLarge(failure, path, peak, triangles, memoryBudget);
  if (counts.longFaceLine)
    return error("line " + std::to_string(counts.longFaceLine) +
                 ": a face of more than 255 corners; split it");
  if (counts.positions > INT32_MAX || counts.uvs > INT32_MAX || counts.normals > INT32_MAX)
    return error("more than 2147483647 vertices");

  Model read;
  read.file = path;
  read.readPeakBytes = peak;
  {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    CheckedMaterialReader libraries(path, bytes);
    MemoryStream stream(bytes);
    // Faces are kept whole so that the n-th face is still the n-th f statement, which the line in
    // an error relies on; split quads would put the count out. It also gives a polygon one normal.
    // Without the fallback, no colours are filled in for vertices that have none.
    bool parsed = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, &libraries,
                                   /*triangulate=*/false, /*default_vcols_fallback=*/false);
    // Looked at before `parsed`, which can be true although a library was refused.
    if (!libraries.FirstFault().empty())
      return Fail(failure, ExitCode::kInputWrong, libraries.FirstFault());
    if (!parsed) return error(Trimmed(err.empty() ? "tinyobjloader could not read it" : err));

    for (size_t i = 0; i < materials.size(); ++i) {
      const tinyobj::material_t& source = materials[i];
      ModelMaterial material;
      material.name = source.name;
      material.baseColour = AColor(source.diffuse[0], source.diffuse[1], source.diffuse[2],
                                   source.dissolve);
      if (!source.diffuse_texname.empty()) {
        const CheckedMaterialReader::Library& library = libraries.LibraryOf(i);
        std::string texture, found;
        uint64_t size = 0;
        // A texture is sought from the OBJ's folder, not the library's: "maps/a.mtl" naming
        // "wood.png" means the one beside the OBJ. The line in the error is still the library's.
        bool inside = ModelRelativePath(FolderOf(path), source.diffuse_texname, &texture, &why);
        if (!inside || !ModelFileSize(texture, &size, &why)) {
          size_t line = ObjStatementLineNaming(Text(library.bytes), library.bytes.size(), "map_Kd",
                                               source.diffuse_texname);
          return Fail(failure, ExitCode::kInputWrong,
                      library.path + ": line " + std::to_string(line) + ": map_Kd \"" +
                          source.diffuse_texname + "\"" + (inside ? " (" + texture + ")" : " is") +
                          (inside ? ": " : " ") + why);
        }
        // The name as the library writes it, not the resolved path.
        material.baseColourTexture = source.diffuse_texname;
      }
      read.materials.push_back(material);
    }
    if (counts.linesAndPoints > 0)
      read.warnings.push_back("points and lines passed over (" +
                              std::to_string(counts.linesAndPoints) + " statements)");
    if (!ObjConversion(path, bytes, attrib, &read, failure).Run(shapes)) return false;
  }
  *model = std::move(read);
  return true;
}
