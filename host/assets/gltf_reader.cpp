/*
 * Turns a .gltf or .glb file into a Model of triangle meshes, instances and materials. ReadGltf
 * bounds the memory from the file's size, reads the bytes, measures the JSON's nesting, has
 * CheckGltfDocument judge the parsed document, and only then hands the same bytes to tinygltf,
 * whose file callbacks are confined to the model's folder. GltfConversion then walks the node tree
 * and reads a mesh through AccessorValues when a node first uses it. The conversion subscripts
 * nodes, accessors and views without range tests of its own, so it must run on a document that has
 * passed the check.
 */
#include "gltf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "face_normal.h"
#include "gltf_document_check.h"
#include "host_paths.h"
#include "model_memory.h"
#include "model_paths.h"
#include "tiny_gltf_options.h"

namespace {

// JSON held as nlohmann's values takes several times its text; the reader's check and tinygltf
// each hold one, one after the other.
constexpr uint64_t kJsonValueBytesPerTextByte = 8;
// Deeper JSON than this is refused before it is parsed: tinygltf copies `extras` recursively.
constexpr int kMostJsonDepth = 64;

// Counts brackets without parsing, so deep nesting costs no stack here. {"a":[1,"]"]} gives 2,
// because the quoted bracket is passed over. Brackets that do not match are left for the parser to
// refuse.
int JsonDepth(const char* text, size_t length) {
  int depth = 0, most = 0;
  bool inString = false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (inString) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      most = std::max(most, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return most;
}

// tinygltf's file reads, allowed only inside the model's folder tree: a second guard behind the
// document check, since tinygltf also looks for a file in the current folder.
struct FileAccess {
  std::string folder;
};

// Compares bytes, case included. With the folder C:\m, C:\m\a.bin passes and leaves a.bin for
// ModelRelativePath to judge, while C:\mx\a.bin fails for want of a separator after the prefix.
bool InsideFolder(const std::string& path, const FileAccess& access) {
  const std::string& folder = access.folder;
  // The length test comes first: it makes the subscript below valid and leaves at least one
  // character for the name.
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      (path[folder.size()] != '/' && path[folder.size()] != '\\'))
    return false;
  std::string joined, why;
  return ModelRelativePath(folder, path.substr(folder.size() + 1), &joined, &why);
}

// A path outside the folder is reported as missing, just like a file that is not there or a
// folder.
bool FileExists(const std::string& path, void* user) {
  uint64_t size = 0;
  std::string why;
  return InsideFolder(path, *static_cast<FileAccess*>(user)) && ModelFileSize(path, &size, &why);
}

// Returning the path unchanged means that the string InsideFolder judges is the one that gets
// opened, with no variables or home folder expanded in between.
std::string ExpandFilePath(const std::string& path, void*) { return path; }

bool ReadWholeFile(std::vector<unsigned char>* bytes, std::string* err, const std::string& path,
                   void* user) {
  // Tested again here, so that a read does not depend on FileExists having been asked first.
  if (!InsideFolder(path, *static_cast<FileAccess*>(user))) {
    *err = "outside the model's folder";
    return false;
  }
  return ReadModelFile(path, bytes, err);
}

bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&,
                    void*) {
  *err = "the reader writes nothing";
  return false;
}

// Keeps an embedded picture's bytes as they are stored.
bool KeepPictureBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
  // No picture is decoded, so `image` holds the encoded file where tinygltf would normally put
  // pixels. PictureName later copies it into ModelPicture::bytes.
  image->image.assign(bytes, bytes + size);
  return true;
}

// The elements of an accessor, each component as a float (normalised integers as glTF says)
// or an index.
class AccessorValues {
 public:
  // Settles where element 0 lies and how far apart elements are, so that Float and Index are plain
  // pointer arithmetic. Callers must look at Fault() before reading, since after a fault the
  // values mean nothing. The object refers to the model's accessor and may point into its buffers,
  // so the model must outlive it.
  AccessorValues(const tinygltf::Model& model, int index) : accessor_(model.accessors[index]) {
    components_ = tinygltf::GetNumComponentsInType(accessor_.type);
    componentBytes_ = tinygltf::GetComponentSizeInBytes(accessor_.componentType);
    // A tightly packed element: three float components take 3 * 4 = 12 bytes.
    size_t element = components_ * componentBytes_;
    stride_ = element;
    if (accessor_.bufferView >= 0) {
      const tinygltf::BufferView& view = model.bufferViews[accessor_.bufferView];
      // A stride of 0 means tightly packed. With position and normal interleaved at a stride of
      // 24, element 2 starts at byte 48.
      if (view.byteStride) stride_ = view.byteStride;
      data_ = ViewBytes(model, accessor_.bufferView);
      // The view's own offset is already in the pointer. A null must stay null, or the test below
      // would miss it.
      if (data_) data_ += accessor_.byteOffset;
    } else if (!accessor_.sparse.isSparse) {
      return;  // all zeros
    }
    // Null means a fault only when there is a buffer view; without one it stands for zeros.
    if (accessor_.bufferView >= 0 && !data_) {
      Broken();
      return;
    }
    if (accessor_.sparse.isSparse) Substitute(model, element);
  }

  // Empty, or why the accessor cannot be read.
  const std::string& Fault() const { return fault_; }
  size_t Count() const { return accessor_.count; }

  // Neither argument is range-checked: `element` must be below Count() and `component` below the
  // number the accessor's type has.
  float Float(size_t element, int component) const {
    if (!data_) return 0;
    const unsigned char* p = data_ + element * stride_ + component * componentBytes_;
    bool normalised = accessor_.normalized;
    switch (accessor_.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: return Load<float>(p);
      case TINYGLTF_COMPONENT_TYPE_BYTE:
        // Signed types have one more negative value than positive: -128 / 127 is about -1.008,
        // which the max brings back to -1.
        return normalised ? std::max(Load<int8_t>(p) / 127.0f, -1.0f) : Load<int8_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalised ? Load<uint8_t>(p) / 255.0f : Load<uint8_t>(p);
      case TINYGLTF_COMPONENT_TYPE_SHORT:
        return normalised ? std::max(Load<int16_t>(p) / 32767.0f, -1.0f) : Load<int16_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return normalised ? Load<uint16_t>(p) / 65535.0f : Load<uint16_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        // A float holds whole numbers exactly only up to 16777216; larger ones may be rounded.
        return static_cast<float>(Load<uint32_t>(p));
      default: return 0;
    }
  }

  // Kept apart from Float so that large indices are not rounded on the way through a float.
  uint32_t Index(size_t element) const {
    if (!data_) return 0;
    const unsigned char* p = data_ + element * stride_;
    switch (accessor_.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return Load<uint8_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return Load<uint16_t>(p);
      default: return Load<uint32_t>(p);
    }
  }

  Point3 Vector3(size_t element) const {
    return Point3(Float(element, 0), Float(element, 1), Float(element, 2));
  }

 private:
  template <class T>
  static T Load(const unsigned char* p) {
    // Copied rather than cast, since the address inside a byte buffer need not be aligned for T.
    // glTF data is little-endian, as Windows is, so no bytes are swapped.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }

  // The bytes of a view inside its buffer, null when the buffer is shorter than the document
  // check held it to be (tinygltf read it).
  static const unsigned char* ViewBytes(const tinygltf::Model& model, int index) {
    const tinygltf::BufferView& view = model.bufferViews[index];
    const tinygltf::Buffer& buffer = model.buffers[view.buffer];
    // Covers the view's end only; whether an accessor stays within its view is not tested here.
    return view.byteOffset + view.byteLength <= buffer.data.size()
               ? buffer.data.data() + view.byteOffset
               : nullptr;
  }

  void Broken() { fault_ = "its buffer is shorter than it said"; }

  // A sparse accessor as a dense copy of its base (or zeros) with its substitutes in place.
  void Substitute(const tinygltf::Model& model, size_t element) {
    const auto& sparse = accessor_.sparse;
    const unsigned char* indices = ViewBytes(model, sparse.indices.bufferView);
    const unsigned char* values = ViewBytes(model, sparse.values.bufferView);
    if (!indices || !values) return Broken();
    indices += sparse.indices.byteOffset;
    values += sparse.values.byteOffset;
    // The zeros are the base when the accessor has no buffer view.
    dense_.assign(accessor_.count * element, 0);
    // Reads at the source's stride and writes tightly packed, which takes out any interleaving.
    if (data_)
      for (size_t i = 0; i < accessor_.count; ++i)
        std::memcpy(&dense_[i * element], data_ + i * stride_, element);
    size_t indexBytes = tinygltf::GetComponentSizeInBytes(sparse.indices.componentType);
    // Signed and 64 bits wide, so that a first index of 0 counts as above it and any 32-bit index
    // compares without wrapping.
    int64_t last = -1;
    for (int k = 0; k < sparse.count; ++k) {
      const unsigned char* p = indices + k * indexBytes;
      uint32_t target = indexBytes == 1 ? Load<uint8_t>(p)
                        : indexBytes == 2 ? Load<uint16_t>(p)
                                          : Load<uint32_t>(p);
      // Indices must rise strictly: 2, 5, 5 fails at element 2. The bound also keeps the copy
      // below inside dense_.
      if (target >= accessor_.count || int64_t(target) <= last) {
        fault_ = "sparse index " + std::to_string(target) + " (element " + std::to_string(k) +
                 ") is not above the one before it and below the accessor's " +
                 std::to_string(accessor_.count) + " elements";
        return;
      }
      last = target;
      // Substitute values are tightly packed, so they advance by the element's size and not by
      // stride_.
      std::memcpy(&dense_[target * element], values + k * element, element);
    }
    // Switched over last, because the copy of the base above still needs the old pointer and
    // stride. The pointer now leads into this object's own vector, so an AccessorValues must not
    // be copied: the copy would still point into the original.
    data_ = dense_.data();
    stride_ = element;
  }

  const tinygltf::Accessor& accessor_;
  // Null without a fault makes Float and Index return 0.
  const unsigned char* data_ = nullptr;
  // In bytes, except components_, which is a count; stride_ is the distance from one element's
  // start to the next.
  size_t stride_ = 0, components_ = 0, componentBytes_ = 0;
  std::vector<unsigned char> dense_;  // a sparse accessor's values
  std::string fault_;
};

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::string Text(const Point3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

// A full matrix wins over separate translation, rotation and scale. Without one the result is
// translation * rotation * scale, with the identity for any part the node leaves out.
AffineTransform NodeTransform(const tinygltf::Node& node) {
  AffineTransform t;
  // Only the upper three rows are taken, as an affine transform has no use for the fourth.
  if (node.matrix.size() == 16) {
    // Column-major: element (row r, column c) at c * 4 + r.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) t.m[r][c] = static_cast<float>(node.matrix[c * 4 + r]);
    return t;
  }
  double x = 0, y = 0, z = 0, w = 1;
  if (node.rotation.size() == 4) {
    x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    double length = std::sqrt(x * x + y * y + z * z + w * w);
    // The formula below needs a unit quaternion. An all-zero one is left alone and comes out as
    // the identity, since every product in the formula is then 0.
    if (length > 0) x /= length, y /= length, z /= length, w /= length;
  }
  // A quarter turn about z has z = w = 0.7071, so 2 * z * z and 2 * z * w are both 1. The first
  // column becomes (0, 1, 0): x turns into y.
  double rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Scaling column c, not row c, applies the scale before the rotation, along the node's own
      // axes.
      double scale = node.scale.size() == 3 ? node.scale[c] : 1.0;
      t.m[r][c] = static_cast<float>(rotation[r][c] * scale);
    }
    t.m[r][3] = node.translation.size() == 3 ? static_cast<float>(node.translation[r]) : 0.0f;
  }
  return t;
}

// Converts one loaded document and is used for a single Run. It keeps references to the document
// and the file name, so both must outlive it. It writes straight into *model, which is left partly
// filled when Run returns false.
class GltfConversion {
 public:
  GltfConversion(const tinygltf::Model& gltf, const std::string& file, Model* model,
                 Failure* failure)
      : gltf_(gltf), file_(file), model_(model), failure_(failure) {}

  bool Run() {
    Materials();
    std::vector<int> roots;
    // The default scene if the file names one, else the first scene, else -1.
    int scene = gltf_.defaultScene >= 0 ? gltf_.defaultScene : gltf_.scenes.empty() ? -1 : 0;
    if (scene >= 0) {
      roots = gltf_.scenes[scene].nodes;
    } else {
      // No scene: every node that is no node's child.
      std::vector<bool> child(gltf_.nodes.size(), false);
      for (const tinygltf::Node& node : gltf_.nodes)
        for (int c : node.children) child[c] = true;
      for (size_t i = 0; i < gltf_.nodes.size(); ++i)
        if (!child[i]) roots.push_back(int(i));
    }
    // The document check refused loops and second parents, so the walk ends.
    std::vector<std::pair<int, AffineTransform>> pending;
    // Pushed in reverse so that the first root is popped first. With children 1 and 2 under node 0
    // the visits run 0, 1, 2, and the instances come out in that order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.push_back({*it, AffineTransform()});
    while (!pending.empty()) {
      // The binding is a copy, so it stays valid after pop_back and the pushes below.
      auto [index, parent] = pending.back();
      pending.pop_back();
      const tinygltf::Node& node = gltf_.nodes[index];
      // The parent stands on the left: a point passes through the node's own transform first, then
      // its ancestors'.
      AffineTransform toModel = parent * NodeTransform(node);
      // A node without a mesh adds no instance, but its transform still reaches its children.
      if (node.mesh >= 0 && !Instance(index, node, toModel)) return false;
      for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        pending.push_back({*it, toModel});
    }
    return true;
  }

 private:
  // Puts the file and a JSON pointer before the message, as in "robot.gltf: /accessors/3: its
  // buffer is shorter than it said".
  bool Error(const std::string& where, const std::string& what) {
    return Fail(failure_, ExitCode::kInputWrong, file_ + ": " + where + ": " + what);
  }

  // Adds one entry for each glTF material, in order and without skipping, because
  // TriangleMesh::material keeps the glTF index. The name map is shared by the whole loop, so an
  // embedded picture used by two materials is handed on once.
  void Materials() {
    std::map<int, std::string> pictureNames;
    for (size_t i = 0; i < gltf_.materials.size(); ++i) {
      const tinygltf::Material& source = gltf_.materials[i];
      ModelMaterial material;
      material.name = source.name.empty() ? "material " + std::to_string(i) : source.name;
      const std::vector<double>& factor = source.pbrMetallicRoughness.baseColorFactor;
      if (factor.size() == 4)
        material.baseColour = AColor(float(factor[0]), float(factor[1]), float(factor[2]),
                                     float(factor[3]));
      const tinygltf::TextureInfo& texture = source.pbrMetallicRoughness.baseColorTexture;
      // Primitive reads only TEXCOORD_0, so a texture on another UV set is dropped and the
      // material keeps its colour alone.
      int image = texture.index >= 0 && texture.texCoord == 0 ? gltf_.textures[texture.index].source
                                                              : -1;
      if (image >= 0) material.baseColourTexture = PictureName(image, &pictureNames);
      model_->materials.push_back(material);
    }
  }

  // A file's image is named by its path relative to the model's folder; an embedded one by the
  // model file's name and the image's JSON pointer, and handed on with its bytes.
  std::string PictureName(int index, std::map<int, std::string>* named) {
    auto found = named->find(index);
    if (found != named->end()) return found->second;
    const tinygltf::Image& image = gltf_.images[index];
    std::string name;
    // An embedded picture has either no URI, when it lies in a buffer view, or a data URI.
    if (!image.uri.empty() && image.uri.compare(0, 5, "data:") != 0) {
      // Decoded to match the name on disk: my%20wood.png becomes "my wood.png".
      name = PercentDecoded(image.uri);
    } else {
      name = FileNameOf(file_) + "#/images/" + std::to_string(index);
      // The document is const, so the bytes are copied and held twice until the document goes.
      model_->pictures.push_back({name, image.mimeType, image.image});
    }
    return (*named)[index] = name;
  }

  bool Instance(int nodeIndex, const tinygltf::Node& node, const AffineTransform& toModel) {
    auto read = meshes_.find(node.mesh);
    // The first node to use a mesh converts it and later ones reuse the indices. A mesh of 3
    // triangle primitives under 2 nodes gives 3 meshes and 6 instances. A mesh that no visited
    // node uses is not converted.
    if (read == meshes_.end()) {
      std::vector<int> pieces;
      if (!Mesh(node.mesh, &pieces)) return false;
      read = meshes_.emplace(node.mesh, pieces).first;
    }
    std::string name = node.name;
    if (name.empty()) name = gltf_.meshes[node.mesh].name;
    if (name.empty()) name = "node " + std::to_string(nodeIndex);
    for (int piece : read->second) model_->instances.push_back({name, piece, toModel});
    return true;
  }

  // Each triangle primitive of a mesh as a TriangleMesh of its own.
  bool Mesh(int index, std::vector<int>* pieces) {
    const tinygltf::Mesh& mesh = gltf_.meshes[index];
    for (size_t p = 0; p < mesh.primitives.size(); ++p) {
      const tinygltf::Primitive& primitive = mesh.primitives[p];
      // The mode constants run from points through lines to triangles, strips and fans, so one
      // comparison drops all that has no faces.
      if (primitive.mode < TINYGLTF_MODE_TRIANGLES) continue;  // points and lines, warned of
      TriangleMesh piece;
      piece.name = mesh.name.empty() ? "mesh " + std::to_string(index) : mesh.name;
      piece.material = primitive.material;
      if (!Primitive(primitive, &piece)) return false;
      // A strip of two corners, for example, yields no triangle. Leaving it out keeps instances
      // from pointing at an empty mesh.
      if (piece.indices.empty()) continue;
      // Taken before the push, when the size is the index the new mesh will get.
      pieces->push_back(int(model_->meshes.size()));
      model_->meshes.push_back(std::move(piece));
    }
    return true;
  }

  // Gives -1 for an absent attribute, like tinygltf's other missing indices, so callers test for
  // >= 0.
  int AttributeAccessor(const tinygltf::Primitive& primitive, const char* name) const {
    auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
  }

  // Gathers corner indices, positions and UVs, then either keeps the file's shared vertices, if it
  // has normals, or splits them for flat shading. POSITION must be present, as its index is used
  // without a test; NORMAL and TEXCOORD_0 may be missing.
  bool Primitive(const tinygltf::Primitive& primitive, TriangleMesh* mesh) {
    int positionAccessor = AttributeAccessor(primitive, "POSITION");
    int normalAccessor = AttributeAccessor(primitive, "NORMAL");
    int uvAccessor = AttributeAccessor(primitive, "TEXCOORD_0");
    AccessorValues positions(gltf_, positionAccessor);
    std::string positionPath = "/accessors/" + std::to_string(positionAccessor);
    if (!positions.Fault().empty()) return Error(positionPath, positions.Fault());
    size_t vertices = positions.Count();

    // The corners of the triangles, as indices into the attributes.
    std::vector<uint32_t> corners;
    if (primitive.indices >= 0) {
      AccessorValues indices(gltf_, primitive.indices);
      std::string indicesPath = "/accessors/" + std::to_string(primitive.indices);
      if (!indices.Fault().empty()) return Error(indicesPath, indices.Fault());
      corners.resize(indices.Count());
      for (size_t i = 0; i < corners.size(); ++i) {
        corners[i] = indices.Index(i);
        // Later subscripts into points and uvs rest on this test. With 24 vertices the highest
        // index allowed is 23.
        if (corners[i] >= vertices)
          return Error(indicesPath, "index " + std::to_string(corners[i]) + " (element " +
                                        std::to_string(i) + ") is past the " +
                                        std::to_string(vertices) + " vertices of POSITION (" +
                                        positionPath + ")");
      }
    } else {
      corners.resize(vertices);
      for (size_t i = 0; i < vertices; ++i) corners[i] = uint32_t(i);
    }
    // Comes after the range test, whose message counts elements as the file stores them;
    // Triangulated only rearranges indices.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES) corners = Triangulated(corners, primitive.mode);

    std::vector<Point3> points(vertices);
    for (size_t i = 0; i < vertices; ++i) {
      points[i] = positions.Vector3(i);
      if (!Finite(points[i]))
        return Error(positionPath, "position " + std::to_string(i) + " is " + Text(points[i]) +
                                       ": a position must be finite");
    }
    std::vector<float> uvs;
    if (uvAccessor >= 0) {
      AccessorValues values(gltf_, uvAccessor);
      if (!values.Fault().empty())
        return Error("/accessors/" + std::to_string(uvAccessor), values.Fault());
      // Sized by POSITION's count, not by the UV accessor's own, so the two must agree; the same
      // holds for normals below.
      uvs.resize(2 * vertices);
      for (size_t i = 0; i < vertices; ++i) {
        // glTF's v runs down from the picture's top; the maps' runs up from its bottom.
        uvs[2 * i] = values.Float(i, 0);
        uvs[2 * i + 1] = 1.0f - values.Float(i, 1);
        // Tested after the flip, which leaves an infinity or NaN not finite.
        if (!std::isfinite(uvs[2 * i]) || !std::isfinite(uvs[2 * i + 1]))
          return Error("/accessors/" + std::to_string(uvAccessor),
                       "UV " + std::to_string(i) + " is not finite");
      }
    }

    if (normalAccessor >= 0) {
      AccessorValues values(gltf_, normalAccessor);
      std::string normalPath = "/accessors/" + std::to_string(normalAccessor);
      if (!values.Fault().empty()) return Error(normalPath, values.Fault());
      mesh->normals.resize(vertices);
      for (size_t i = 0; i < vertices; ++i) {
        Point3 n = values.Vector3(i);
        if (!Finite(n)) return Error(normalPath, "normal " + std::to_string(i) + " is " + Text(n));
        float length = n.Length();
        // A normal of zero length has no direction and would divide by zero, so it gets a fixed
        // unit vector.
        mesh->normals[i] = length > 0 ? n / length : Point3(0, 1, 0);
      }
      mesh->positions = std::move(points);
      mesh->uvs = std::move(uvs);
      mesh->indices = std::move(corners);
      return true;
    }

    // No normals: flat, as glTF asks, so each triangle has corners of its own.
    size_t triangles = corners.size() / 3;
    // A square of 4 vertices and 2 triangles grows to 6 vertices, as corners on the shared edge
    // are repeated with each face's own normal.
    mesh->positions.resize(3 * triangles);
    mesh->normals.resize(3 * triangles);
    if (!uvs.empty()) mesh->uvs.resize(6 * triangles);
    mesh->indices.resize(3 * triangles);
    for (size_t t = 0; t < triangles; ++t) {
      const uint32_t* c = &corners[3 * t];
      Point3 normal = FaceNormal(points[c[0]], points[c[1]], points[c[2]]);
      for (int k = 0; k < 3; ++k) {
        size_t v = 3 * t + k;
        mesh->positions[v] = points[c[k]];
        mesh->normals[v] = normal;
        // Without UVs in the file mesh->uvs stays empty instead of being filled with zeros.
        if (!uvs.empty()) {
          mesh->uvs[2 * v] = uvs[2 * c[k]];
          mesh->uvs[2 * v + 1] = uvs[2 * c[k] + 1];
        }
        // No vertex is shared, so the indices simply run 0, 1, 2 and on.
        mesh->indices[v] = uint32_t(v);
      }
    }
    return true;
  }

  // Strips and fans as separate triangles, in glTF's corner order.
  static std::vector<uint32_t> Triangulated(const std::vector<uint32_t>& v, int mode) {
    std::vector<uint32_t> triangles;
    // n corners give n - 2 triangles. Adding 2 to i, rather than taking 2 from the size, avoids
    // unsigned wrap-around when there are fewer than two corners.
    for (size_t i = 0; i + 2 < v.size(); ++i) {
      // Odd triangles of a strip swap two corners so that all face the same way: a, b, c, d gives
      // (a, b, c) and (b, d, c). As a fan the same corners give (b, c, a) and (c, d, a).
      if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
        triangles.insert(triangles.end(), {v[i], v[i + 1 + i % 2], v[i + 2 - i % 2]});
      else
        triangles.insert(triangles.end(), {v[i + 1], v[i + 2], v[0]});
    }
    return triangles;
  }

  const tinygltf::Model& gltf_;
  const std::string& file_;
  Model* model_;
  Failure* failure_;
  std::map<int, std::vector<int>> meshes_;  // a glTF mesh read once, for every node that uses it
};

}  // namespace

// Tests the memory budget twice: roughly from the file's size before reading it, then from the
// checked document before tinygltf loads any buffer. *model is written only on success.
bool ReadGltf(const std::string& path, bool glb, size_t memoryBudget, Model* model,
              Failure* failure) {
  auto error = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, path + ": " + what);
  };
  uint64_t fileSize = 0;
  std::string why;
  if (!ModelFileSize(path, &fileSize, &why)) return error(why);
  // A GLB holds its chunk lengths in 32 bits, so its JSON cannot be longer. The container is still
  // unopened, so otherwise the whole file is taken to be JSON.
  uint64_t jsonBound = glb ? std::min<uint64_t>(fileSize, 0xffffffffu) : fileSize;
  // A 10 MB file is reckoned at 10 + 8 * 10 = 90 MB.
  uint64_t holding = fileSize + jsonBound * kJsonValueBytesPerTextByte;
  // The triangle count is not known yet; 0 makes the message leave triangles out.
  if (holding > memoryBudget) return FailTooLarge(failure, path, holding, 0, memoryBudget);

  std::vector<unsigned char> bytes;
  if (!ReadModelFile(path, &bytes, &why)) return error(why);
  GltfDocumentPlace place;
  place.file = path;
  place.folder = FolderOf(path);
  place.glb = glb;
  GlbChunks chunks;
  if (glb) {
    if (!SplitGlb(bytes, path, &chunks, failure)) return false;
    place.binLength = chunks.binLength;
  } else {
    chunks.jsonLength = bytes.size();
  }
  // Points into `bytes`, which must therefore stay unchanged until tinygltf has finished.
  const char* text = reinterpret_cast<const char*>(bytes.data()) + chunks.jsonOffset;
  // Now uses the JSON's real length: a 100 MB GLB with 1 MB of JSON counts as 108 MB, where the
  // first estimate said 900.
  place.fileBytes = bytes.size() + chunks.jsonLength * kJsonValueBytesPerTextByte;
  if (JsonDepth(text, chunks.jsonLength) > kMostJsonDepth)
    return error("JSON nested deeper than " + std::to_string(kMostJsonDepth) + " levels");

  GltfDocumentFacts facts;
  {
    // The block frees the parsed document before tinygltf builds its own from the same text, so
    // the two are not held together.
    nlohmann::json document;
    try {
      document = nlohmann::json::parse(text, text + chunks.jsonLength);
    } catch (const nlohmann::json::exception& e) {
      return error(std::string("not JSON: ") + e.what());
    }
    if (!CheckGltfDocument(document, place, &facts, failure)) return false;
  }
  if (facts.peakBytes > memoryBudget)
    return FailTooLarge(failure, path, facts.peakBytes, facts.triangles, memoryBudget);

  tinygltf::Model gltf;
  {
    tinygltf::TinyGLTF loader;
    // The loader is given this object's address, so it must live through the load call.
    FileAccess access{place.folder};
    loader.SetFsCallbacks({FileExists, ExpandFilePath, ReadWholeFile, WriteWholeFile, &access});
    loader.SetImageLoader(KeepPictureBytes, nullptr);
    std::string err, warn;
    // The casts lose nothing, as ReadModelFile refuses files above 0x7fffffff bytes. `warn` goes
    // unused: the model's warnings come from the document check.
    bool read = glb ? loader.LoadBinaryFromMemory(&gltf, &err, &warn, bytes.data(),
                                                  static_cast<unsigned>(bytes.size()), place.folder)
                    : loader.LoadASCIIFromString(&gltf, &err, &warn, text,
                                                 static_cast<unsigned>(chunks.jsonLength),
                                                 place.folder);
    if (!read) {
      while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
      return error(err.empty() ? "tinygltf could not read it" : err);
    }
  }
  // Swapping with an empty vector gives the memory back before the meshes are built; clear() would
  // keep the capacity.
  std::vector<unsigned char>().swap(bytes);

  // Filled locally, so a conversion that fails halfway leaves the caller's model as it was.
  Model read;
  read.file = path;
  read.warnings = facts.warnings;
  read.readPeakBytes = facts.peakBytes;
  if (!GltfConversion(gltf, path, &read, failure).Run()) return false;
  *model = std::move(read);
  return true;
}
