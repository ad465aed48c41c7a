/*
 * Checks that the sections of a glTF 2 document agree with one another and with the bytes they
 * point into, and adds up the triangles, the memory to expect and the warnings on content passed
 * over. For a GLB, SplitGlb first finds the JSON and binary chunks in the file's bytes;
 * CheckGltfDocument then runs one DocumentCheck over the parsed JSON. That check goes from buffers
 * up to scenes, and each section leaves its lengths or its count in members against which later
 * sections test their indices, so the order of the sections is fixed. The first error ends the run
 * with the file's name and the JSON path of the culprit. Buffer contents are not decoded: data
 * URIs are measured by their letters and files by their size.
 */
#include "gltf_document_check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "model_memory.h"
#include "model_paths.h"

using nlohmann::json;

namespace {

// Element counts are 32-bit: a mesh's indices are.
constexpr uint64_t kMostElements = 0xffffffffu;
// Byte lengths past 2^53 lose their exactness as JSON numbers.
constexpr uint64_t kMostBytes = uint64_t(1) << 53;

// Needs four readable bytes at p, at any alignment. Each byte is widened to uint32_t before its
// shift, because a byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t Little32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// tinygltf decodes only these heads; any other "data:" URI it would take for a file's name.
const char* const kDataUriHeads[] = {
    "data:application/octet-stream;base64,", "data:application/gltf-buffer;base64,",
    "data:image/png;base64,", "data:image/jpeg;base64,", "data:image/bmp;base64,",
    "data:image/gif;base64,", "data:text/plain;base64,"};

// The padding sign '=' is left out on purpose: DataUriBytes takes the padding off the end first,
// so a '=' found further in is an error.
bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The bytes a data URI decodes to; false with *why when it is not one tinygltf decodes whole.
bool DataUriBytes(const std::string& uri, uint64_t* bytes, std::string* why) {
  // Stays 0 when no head matches, which works as the mark for "unknown" since a head has a length.
  // The match is exact and from the first letter, so another letter case or an extra parameter
  // before ";base64," is refused.
  size_t head = 0;
  for (const char* known : kDataUriHeads)
    if (uri.compare(0, std::strlen(known), known) == 0) head = std::strlen(known);
  if (head == 0) {
    *why = "a data URI that is not base64 of a type glTF stores (application/octet-stream, "
           "application/gltf-buffer, image/png, image/jpeg, ...)";
    return false;
  }
  // At most two '=' count as padding, so a third one fails the letter test below. The test of
  // length comes first in the condition and keeps the scan from running back into the head when
  // there is little or no data.
  size_t length = uri.size() - head, padding = 0;
  while (padding < 2 && length > padding && uri[uri.size() - 1 - padding] == '=') ++padding;
  for (size_t i = head; i < uri.size() - padding; ++i) {
    if (!IsBase64Letter(uri[i])) {
      *why = "a data URI that is not base64: character " + std::to_string(i - head) +
             " of its data is not a base64 letter";
      return false;
    }
  }
  // Four letters carry three bytes, less one for each '=' of padding: 8 letters ending in "=="
  // give 8 / 4 * 3 - 2 = 4 bytes. Empty data gets through the letter loop above and is refused
  // here.
  if (length == 0 || length % 4 != 0) {
    *why = "a data URI that is not base64: its data is " + std::to_string(length) +
           " letters, not a non-zero multiple of 4";
    return false;
  }
  *bytes = length / 4 * 3 - padding;
  return true;
}

// 0 stands for an unknown code. Accessors() must refuse it before it takes a remainder by this
// size.
size_t ComponentBytes(uint64_t componentType) {
  switch (componentType) {
    case 5120: case 5121: return 1;  // BYTE, UNSIGNED_BYTE
    case 5122: case 5123: return 2;  // SHORT, UNSIGNED_SHORT
    case 5125: case 5126: return 4;  // UNSIGNED_INT, FLOAT
    default: return 0;
  }
}

// 0 stands for an unknown type. Multiplied by ComponentBytes it gives an element's size: a VEC3 of
// FLOAT is 3 * 4 = 12 bytes.
int TypeComponents(const std::string& type) {
  static const std::map<std::string, int> components = {
      {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT2", 4}, {"MAT3", 9}, {"MAT4", 16}};
  auto found = components.find(type);
  return found == components.end() ? 0 : found->second;
}

// What the mesh checks still need of an accessor once its byte range has been checked.
struct AccessorFacts {
  std::string type;
  uint64_t componentType = 0, count = 0;
};

// Serves for one Run: the section checks append to the members and add to the facts, so a second
// Run on the same object would count everything twice. It keeps references to the document and the
// place, which must outlive it.
class DocumentCheck {
 public:
  DocumentCheck(const json& document, const GltfDocumentPlace& place, GltfDocumentFacts* facts,
                Failure* failure)
      : document_(document), place_(place), facts_(facts), failure_(failure) {}

  bool Run() {
    // The checks below look up members of the document, which makes sense on an object alone.
    if (!document_.is_object()) return Error("", "the document is not a JSON object");
    // The && chain stops at the first failure and fixes the order. Views need the buffers'
    // lengths, accessors and images the views', textures the image count, materials the texture
    // count, meshes the accessors and the material count, nodes the mesh count and scenes the node
    // count. A section moved ahead of its source would be tested against a size of 0 and have its
    // valid indices refused.
    return Asset() && Extensions() && Buffers() && BufferViews() && Accessors() && Images() &&
           Textures() && Materials() && Meshes() && Nodes() && Scenes() && PassedOver();
  }

 private:
  // `where` is the path from the document's root, such as "/buffers/3/byteLength"; an empty one is
  // shown as "/". The checks hand the result straight on as their own.
  bool Error(const std::string& where, const std::string& what) {
    return Fail(failure_, ExitCode::kInputWrong,
                place_.file + ": " + (where.empty() ? "/" : where) + ": " + what);
  }

  // Null means that the key is absent. A key whose value is JSON null is present, so the type
  // tests of the callers refuse it. The pointer leads into the document and lasts as long as it
  // does.
  static const json* Member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  }

  // The objects of the array `key` (none when it is absent).
  bool Objects(const json& parent, const std::string& path, const char* key,
               std::vector<const json*>* out) {
    // Cleared first, so that an absent array leaves an empty list and the section passes with no
    // elements. The pointers put in it lead into the document; nothing is copied.
    out->clear();
    const json* array = Member(parent, key);
    if (!array) return true;
    if (!array->is_array()) return Error(path + "/" + key, "must be an array");
    for (size_t i = 0; i < array->size(); ++i) {
      if (!(*array)[i].is_object())
        return Error(path + "/" + key + "/" + std::to_string(i), "must be an object");
      out->push_back(&(*array)[i]);
    }
    return true;
  }

  // An integer from `low` to `high`; `fallback` when it is absent and not required.
  bool Integer(const json& object, const std::string& path, const char* key, bool required,
               uint64_t low, uint64_t high, uint64_t fallback, uint64_t* out) {
    const json* value = Member(object, key);
    std::string where = path + "/" + key;
    // A missing key is reported at the object's own path, a bad value at the path of the key.
    if (!value) {
      if (required) return Error(path, std::string("has no ") + key);
      *out = fallback;
      return true;
    }
    std::string allowed = "an integer from " + std::to_string(low) + " to " + std::to_string(high);
    // nlohmann counts signed and unsigned numbers as integers here but not floating ones, so a
    // count written as 3.0 is refused.
    if (!value->is_number_integer()) return Error(where, value->dump() + " is not " + allowed);
    if (value->is_number_unsigned() ? value->get<uint64_t>() > high
                                    : value->get<int64_t>() < int64_t(low) ||
                                          uint64_t(value->get<int64_t>()) > high)
      return Error(where, value->dump() + " is not " + allowed);
    *out = value->is_number_unsigned() ? value->get<uint64_t>() : uint64_t(value->get<int64_t>());
    return true;
  }

  // An index into an array of `size` `what`s; -1 when it is absent and not required.
  bool Index(const json& object, const std::string& path, const char* key, size_t size,
             const char* what, bool required, int64_t* out) {
    const json* value = Member(object, key);
    *out = -1;
    // Callers tell an absent optional index by the -1 set above and must test for it before they
    // use the index.
    if (!value) return required ? Error(path, std::string("has no ") + key) : true;
    // A number too large for int64_t turns negative in the conversion, so the test for negatives
    // refuses it too. An empty array has size 0 and therefore accepts no index.
    if (!value->is_number_integer() || value->get<int64_t>() < 0 ||
        uint64_t(value->get<int64_t>()) >= size)
      return Error(path + "/" + key, value->dump() + " is not the index of one of the file's " +
                                         std::to_string(size) + " " + what);
    *out = value->get<int64_t>();
    return true;
  }

  // An array of `n` numbers, left as it is when absent.
  bool Numbers(const json& object, const std::string& path, const char* key, size_t n,
               double* out) {
    const json* value = Member(object, key);
    // The caller's defaults stay in place when the key is absent, so a caller that reads the
    // numbers must fill them in beforehand.
    if (!value) return true;
    std::string where = path + "/" + key;
    if (!value->is_array() || value->size() != n)
      return Error(where, "must be an array of " + std::to_string(n) + " numbers");
    for (size_t i = 0; i < n; ++i) {
      if (!(*value)[i].is_number()) return Error(where + "/" + std::to_string(i), "is not a number");
      out[i] = (*value)[i].get<double>();
    }
    return true;
  }

  bool String(const json& object, const std::string& path, const char* key, std::string* out) {
    const json* value = Member(object, key);
    // As with Numbers, absence leaves *out alone; callers pass an empty string and take one that
    // is still empty as "not given".
    if (!value) return true;
    if (!value->is_string()) return Error(path + "/" + key, "must be a string");
    *out = value->get<std::string>();
    return true;
  }

  // The indices of the array `key`, each below `size`.
  bool Indices(const json& object, const std::string& path, const char* key, size_t size,
               const char* what, std::vector<size_t>* out) {
    out->clear();
    const json* array = Member(object, key);
    if (!array) return true;
    std::string where = path + "/" + key;
    if (!array->is_array()) return Error(where, "must be an array");
    for (size_t i = 0; i < array->size(); ++i) {
      const json& value = (*array)[i];
      if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
          uint64_t(value.get<int64_t>()) >= size)
        return Error(where + "/" + std::to_string(i),
                     value.dump() + " is not the index of one of the file's " +
                         std::to_string(size) + " " + what);
      out->push_back(size_t(value.get<int64_t>()));
    }
    return true;
  }

  // Reads an array at the top level of the document, unlike Objects and Indices, which take the
  // parent.
  bool Strings(const std::string& key, std::vector<std::string>* out) {
    out->clear();
    const json* array = Member(document_, key.c_str());
    if (!array) return true;
    if (!array->is_array()) return Error("/" + key, "must be an array of strings");
    for (size_t i = 0; i < array->size(); ++i) {
      if (!(*array)[i].is_string())
        return Error("/" + key + "/" + std::to_string(i), "must be a string");
      out->push_back((*array)[i].get<std::string>());
    }
    return true;
  }

  // A URI that names a file: beside the model, and there.
  bool FileUri(const std::string& uri, const std::string& where, uint64_t* size) {
    std::string path, why;
    // The URI is decoded before the folder rule is applied, so that the rule sees the name that
    // will be opened: "a%20b.bin" is looked up as "a b.bin", and escaped dots arrive as plain
    // dots. The message quotes the URI as the document spells it.
    if (!ModelRelativePath(place_.folder, PercentDecoded(uri), &path, &why))
      return Error(where, Quoted(uri) + " is " + why);
    if (!ModelFileSize(path, size, &why)) return Error(where, Quoted(uri) + " (" + path + "): " + why);
    return true;
  }

  bool Asset() {
    const json* asset = Member(document_, "asset");
    if (!asset || !asset->is_object()) return Error("/asset", "is missing: not a glTF document");
    const json* version = Member(*asset, "version");
    // Compares the first two characters: "2.0" and "2.1" pass, while "1.0", "20.0" and a bare "2"
    // do not.
    if (!version || !version->is_string() || version->get<std::string>().compare(0, 2, "2.") != 0)
      return Error("/asset/version", std::string(version ? version->dump() : "none") +
                                         ": the reader reads glTF 2.x");
    return true;
  }

  bool Extensions() {
    std::vector<std::string> required;
    if (!Strings("extensionsRequired", &required) || !Strings("extensionsUsed", &used_))
      return false;
    // An unsupported extension that is required ends the check, since the model says that it
    // cannot be read properly without it. One that is merely used becomes a warning in the loop
    // below.
    for (size_t i = 0; i < required.size(); ++i)
      if (!IsSupportedGltfExtension(required[i]))
        return Error("/extensionsRequired/" + std::to_string(i),
                     "the model requires the extension " + required[i] +
                         ", which the reader does not support");
    for (const std::string& name : used_) {
      if (IsSupportedGltfExtension(name)) continue;
      if (name == "KHR_lights_punctual")
        facts_->warnings.push_back("lights (KHR_lights_punctual) passed over");
      else
        facts_->warnings.push_back("extension " + name + " passed over");
    }
    return true;
  }

  bool Buffers() {
    std::vector<const json*> buffers;
    if (!Objects(document_, "", "buffers", &buffers)) return false;
    for (size_t i = 0; i < buffers.size(); ++i) {
      std::string path = "/buffers/" + std::to_string(i);
      uint64_t length = 0;
      std::string uri;
      if (!Integer(*buffers[i], path, "byteLength", true, 1, kMostBytes, 0, &length) ||
          !String(*buffers[i], path, "uri", &uri))
        return false;
      // In a GLB, buffer 0 without a URI stands for the binary chunk. Any other buffer needs a
      // URI, and so does buffer 0 outside a GLB.
      if (uri.empty()) {
        if (!place_.glb || i != 0) return Error(path, "has no uri");
        // The chunk may be longer than the buffer because GLB chunks are padded to multiples of 4:
        // a buffer of 10 bytes in a chunk of 12 passes. Data URIs and files below must match the
        // length exactly.
        if (length > place_.binLength)
          return Error(path + "/byteLength", std::to_string(length) +
                                                 " bytes, but the GLB's binary chunk holds " +
                                                 std::to_string(place_.binLength));
      } else if (uri.compare(0, 5, "data:") == 0) {
        uint64_t decoded = 0;
        std::string why;
        if (!DataUriBytes(uri, &decoded, &why)) return Error(path + "/uri", why);
        if (decoded != length)
          return Error(path + "/byteLength", std::to_string(length) +
                                                 " bytes, but its data URI holds " +
                                                 std::to_string(decoded));
      } else {
        uint64_t size = 0;
        if (!FileUri(uri, path + "/uri", &size)) return false;
        if (size != length)
          return Error(path + "/byteLength", std::to_string(length) + " bytes, but " +
                                                 Quoted(uri) + " has " + std::to_string(size));
      }
      // One entry a buffer, in the document's order, so that a buffer's index is also its index
      // here.
      bufferLengths_.push_back(length);
      facts_->peakBytes += length;
    }
    return true;
  }

  bool BufferViews() {
    std::vector<const json*> views;
    if (!Objects(document_, "", "bufferViews", &views)) return false;
    for (size_t i = 0; i < views.size(); ++i) {
      std::string path = "/bufferViews/" + std::to_string(i);
      int64_t buffer = -1;
      uint64_t offset = 0, length = 0, stride = 0;
      if (!Index(*views[i], path, "buffer", bufferLengths_.size(), "buffers", true, &buffer) ||
          !Integer(*views[i], path, "byteOffset", false, 0, kMostBytes, 0, &offset) ||
          !Integer(*views[i], path, "byteLength", true, 1, kMostBytes, 0, &length) ||
          !Integer(*views[i], path, "byteStride", false, 4, 252, 0, &stride))
        return false;
      // The default of 0 passes this test and means that no stride was given; Accessors() then
      // takes the elements as tightly packed.
      if (stride % 4 != 0)
        return Error(path + "/byteStride", std::to_string(stride) + " is not a multiple of 4");
      // Both numbers are capped at 2^53, so their sum cannot wrap in 64 bits. A view may end
      // exactly at its buffer's end: bytes 4 to 12 of a 12-byte buffer pass.
      if (offset + length > bufferLengths_[buffer])
        return Error(path + "/byteLength",
                     "bytes " + std::to_string(offset) + " to " + std::to_string(offset + length) +
                         " pass the end of buffer " + std::to_string(buffer) + " (" +
                         std::to_string(bufferLengths_[buffer]) + " bytes)");
      // The two vectors grow together, one entry a view, and both are indexed by the view's
      // number.
      viewLengths_.push_back(length);
      viewStrides_.push_back(stride);
    }
    return true;
  }

  bool Accessors() {
    std::vector<const json*> accessors;
    if (!Objects(document_, "", "accessors", &accessors)) return false;
    for (size_t i = 0; i < accessors.size(); ++i) {
      std::string path = "/accessors/" + std::to_string(i);
      const json& accessor = *accessors[i];
      AccessorFacts facts;
      int64_t view = -1;
      uint64_t offset = 0;
      if (!Integer(accessor, path, "componentType", true, 0, kMostElements, 0,
                   &facts.componentType) ||
          !Integer(accessor, path, "count", true, 1, kMostElements, 0, &facts.count) ||
          !Index(accessor, path, "bufferView", viewLengths_.size(), "buffer views", false, &view) ||
          !Integer(accessor, path, "byteOffset", false, 0, kMostBytes, 0, &offset))
        return false;
      size_t componentBytes = ComponentBytes(facts.componentType);
      // Must come before the test of byteOffset below, which divides by this size.
      if (componentBytes == 0)
        return Error(path + "/componentType",
                     std::to_string(facts.componentType) +
                         " is not a glTF component type (5120, 5121, 5122, 5123, 5125, 5126)");
      const json* type = Member(accessor, "type");
      if (!type || !type->is_string() || TypeComponents(type->get<std::string>()) == 0)
        return Error(path + "/type", std::string(type ? type->dump() : "none") +
                                         " is not SCALAR, VEC2, VEC3, VEC4, MAT2, MAT3 or MAT4");
      facts.type = type->get<std::string>();
      const json* sparse = Member(accessor, "sparse");
      // The element's size and count go along because the substitutes have the accessor's own type
      // and there can be no more of them than it has elements.
      if (sparse &&
          !Sparse(*sparse, path + "/sparse", facts.count, componentBytes * TypeComponents(facts.type)))
        return false;
      // Components have to start at a multiple of their size within the view: a FLOAT at byte 6 is
      // refused, an UNSIGNED_SHORT there is not.
      if (offset % componentBytes != 0)
        return Error(path + "/byteOffset", std::to_string(offset) + " is not a multiple of " +
                                               std::to_string(componentBytes));
      // An accessor without a view has no bytes of its own to measure, so its range is not tested.
      if (view >= 0) {
        uint64_t element = componentBytes * TypeComponents(facts.type);
        uint64_t stride = viewStrides_[view] ? viewStrides_[view] : element;
        if (stride < element)
          return Error("/bufferViews/" + std::to_string(view) + "/byteStride",
                       std::to_string(stride) + " is shorter than the " + std::to_string(element) +
                           "-byte elements of accessor " + std::to_string(i));
        // The last element counts by its own size and not by a whole stride, as nothing has to
        // follow it. Ten VEC3 of FLOAT from byte 4 with a stride of 16 end at 4 + 16 * 9 + 12 =
        // 160, so a view of 160 bytes is enough.
        uint64_t end = offset + stride * (facts.count - 1) + element;
        if (end > viewLengths_[view])
          return Error(path + "/count", std::to_string(facts.count) + " elements of " +
                                            std::to_string(element) + " bytes from byte " +
                                            std::to_string(offset) + " pass the end of bufferView " +
                                            std::to_string(view) + " (" +
                                            std::to_string(viewLengths_[view]) + " bytes)");
      }
      accessors_.push_back(facts);
    }
    return true;
  }

  // A sparse accessor's substitutes: `count` indices (strictly increasing, each below the
  // accessor's count: the reader checks their values) and as many tightly packed elements.
  bool Sparse(const json& sparse, const std::string& path, uint64_t elements, uint64_t element) {
    if (!sparse.is_object()) return Error(path, "must be an object");
    uint64_t count = 0, indexType = 0, indexOffset = 0, valueOffset = 0;
    int64_t indexView = -1, valueView = -1;
    const json* indices = Member(sparse, "indices");
    const json* values = Member(sparse, "values");
    // The accessor's own count is the upper limit: strictly increasing indices below it cannot be
    // more than that many.
    if (!Integer(sparse, path, "count", true, 1, elements, 0, &count)) return false;
    if (!indices || !indices->is_object()) return Error(path + "/indices", "must be an object");
    if (!values || !values->is_object()) return Error(path + "/values", "must be an object");
    std::string at = path + "/indices", vat = path + "/values";
    if (!Index(*indices, at, "bufferView", viewLengths_.size(), "buffer views", true, &indexView) ||
        !Integer(*indices, at, "byteOffset", false, 0, kMostBytes, 0, &indexOffset) ||
        !Integer(*indices, at, "componentType", true, 0, kMostElements, 0, &indexType) ||
        !Index(*values, vat, "bufferView", viewLengths_.size(), "buffer views", true, &valueView) ||
        !Integer(*values, vat, "byteOffset", false, 0, kMostBytes, 0, &valueOffset))
      return false;
    // Narrower than the accessors' list of component types: signed and FLOAT indices are refused.
    // The size taken from ComponentBytes below is therefore 1, 2 or 4.
    if (indexType != 5121 && indexType != 5123 && indexType != 5125)
      return Error(at + "/componentType", std::to_string(indexType) +
                                              ": sparse indices are UNSIGNED_BYTE (5121), "
                                              "UNSIGNED_SHORT (5123) or UNSIGNED_INT (5125)");
    // Five UNSIGNED_SHORT indices from byte 2 need 2 + 5 * 2 = 12 bytes. The view's stride plays
    // no part, here or for the values, because both are tightly packed.
    if (indexOffset + count * ComponentBytes(indexType) > viewLengths_[indexView])
      return Error(path + "/count", std::to_string(count) + " sparse indices from byte " +
                                        std::to_string(indexOffset) + " pass the end of bufferView " +
                                        std::to_string(indexView));
    if (valueOffset + count * element > viewLengths_[valueView])
      return Error(path + "/count", std::to_string(count) + " sparse values of " +
                                        std::to_string(element) + " bytes from byte " +
                                        std::to_string(valueOffset) +
                                        " pass the end of bufferView " + std::to_string(valueView));
    return true;
  }

  bool Images() {
    std::vector<const json*> images;
    if (!Objects(document_, "", "images", &images)) return false;
    for (size_t i = 0; i < images.size(); ++i) {
      std::string path = "/images/" + std::to_string(i), uri;
      int64_t view = -1;
      if (!String(*images[i], path, "uri", &uri) ||
          !Index(*images[i], path, "bufferView", viewLengths_.size(), "buffer views", false, &view))
        return false;
      // The two sides are equal when both sources are given and when neither is, so this one test
      // refuses both cases.
      if (uri.empty() == (view < 0)) return Error(path, "must have either a uri or a bufferView");
      if (uri.compare(0, 5, "data:") == 0) {
        uint64_t decoded = 0;
        std::string why;
        if (!DataUriBytes(uri, &decoded, &why)) return Error(path + "/uri", why);
        facts_->peakBytes += decoded;
      } else if (!uri.empty()) {
        // FileUri needs a place for the size, but what matters here is that the file is there and
        // in bounds; unlike embedded pictures, it adds nothing to peakBytes.
        uint64_t size = 0;
        if (!FileUri(uri, path + "/uri", &size)) return false;
      } else {
        // Comes on top of the buffer that holds the view, whose length Buffers() has already
        // added.
        facts_->peakBytes += viewLengths_[view];
      }
    }
    imageCount_ = images.size();
    return true;
  }

  bool Textures() {
    std::vector<const json*> textures;
    if (!Objects(document_, "", "textures", &textures)) return false;
    for (size_t i = 0; i < textures.size(); ++i) {
      int64_t source = -1;
      // The source may be absent, as glTF allows; one that is given must name an image of the
      // file.
      if (!Index(*textures[i], "/textures/" + std::to_string(i), "source", imageCount_, "images",
                 false, &source))
        return false;
    }
    textureCount_ = textures.size();
    return true;
  }

  bool Materials() {
    std::vector<const json*> materials;
    if (!Objects(document_, "", "materials", &materials)) return false;
    for (size_t i = 0; i < materials.size(); ++i) {
      std::string path = "/materials/" + std::to_string(i), name;
      // The name is read for the warning further down, and a wrong type is refused even when no
      // warning follows.
      if (!String(*materials[i], path, "name", &name)) return false;
      const json* pbr = Member(*materials[i], "pbrMetallicRoughness");
      if (!pbr) continue;
      path += "/pbrMetallicRoughness";
      if (!pbr->is_object()) return Error(path, "must be an object");
      // Numbers leaves these as they are when the factor is absent, and they pass the range test
      // below.
      double factor[4] = {1, 1, 1, 1};
      if (!Numbers(*pbr, path, "baseColorFactor", 4, factor)) return false;
      for (int c = 0; c < 4; ++c)
        if (!(factor[c] >= 0 && factor[c] <= 1))
          return Error(path + "/baseColorFactor/" + std::to_string(c),
                       std::to_string(factor[c]) + " is not from 0 to 1");
      const json* texture = Member(*pbr, "baseColorTexture");
      if (!texture) continue;
      if (!texture->is_object()) return Error(path + "/baseColorTexture", "must be an object");
      int64_t index = -1;
      uint64_t set = 0;
      if (!Index(*texture, path + "/baseColorTexture", "index", textureCount_, "textures", true,
                 &index) ||
          !Integer(*texture, path + "/baseColorTexture", "texCoord", false, 0, 0xffff, 0, &set))
        return false;
      // Not an error: the model is still read, and the warning tells which material does without
      // its texture.
      if (set != 0)
        facts_->warnings.push_back("base colour textures on another UV set than TEXCOORD_0 "
                                   "passed over (material " +
                                   Quoted(name) + ")");
    }
    materialCount_ = materials.size();
    return true;
  }

  // An attribute's accessor: its type and, unless it is POSITION, its count against POSITION's.
  bool Attribute(const json& attributes, const std::string& path, const char* name,
                 const char* type, int64_t positions, int64_t* accessor) {
    if (!Index(attributes, path, name, accessors_.size(), "accessors", false, accessor))
      return false;
    // An absent attribute is fine here and leaves -1. POSITION must not be absent, so Primitive
    // tests for it before it calls this.
    if (*accessor < 0) return true;
    const AccessorFacts& facts = accessors_[*accessor];
    std::string where = "/accessors/" + std::to_string(*accessor);
    if (facts.type != type)
      return Error(where + "/type", Quoted(facts.type) + ", but " + name + " must be " + type);
    // Attributes are matched vertex by vertex, so their counts must agree. For POSITION itself the
    // caller passes -1 as `positions`, which turns the test off.
    if (positions >= 0 && facts.count != accessors_[positions].count)
      return Error(where + "/count", std::to_string(facts.count) + " " + name + " values, but " +
                                         "POSITION (/accessors/" + std::to_string(positions) +
                                         ") has " + std::to_string(accessors_[positions].count));
    return true;
  }

  bool Meshes() {
    std::vector<const json*> meshes;
    if (!Objects(document_, "", "meshes", &meshes)) return false;
    for (size_t m = 0; m < meshes.size(); ++m) {
      std::string meshPath = "/meshes/" + std::to_string(m);
      std::vector<const json*> primitives;
      if (!Objects(*meshes[m], meshPath, "primitives", &primitives)) return false;
      if (primitives.empty()) return Error(meshPath + "/primitives", "must have a primitive");
      for (size_t p = 0; p < primitives.size(); ++p)
        if (!Primitive(*primitives[p], meshPath + "/primitives/" + std::to_string(p))) return false;
    }
    meshCount_ = meshes.size();
    return true;
  }

  bool Primitive(const json& primitive, const std::string& path) {
    uint64_t mode = 4;
    int64_t material = -1, indices = -1;
    if (!Integer(primitive, path, "mode", false, 0, 6, 4, &mode) ||
        !Index(primitive, path, "material", materialCount_, "materials", false, &material) ||
        !Index(primitive, path, "indices", accessors_.size(), "accessors", false, &indices))
      return false;
    // Noted before the mode is looked at, so the morph targets of points and lines lead to the
    // warning too.
    if (Member(primitive, "targets")) morphTargets_ = true;
    // In glTF, modes 0 to 3 are points and kinds of lines, 4 separate triangles, 5 a strip and 6 a
    // fan. Points and lines are counted for a warning and leave before their attributes are
    // checked.
    if (mode < 4) {
      ++pointsAndLines_;
      return true;
    }
    const json* attributes = Member(primitive, "attributes");
    if (!attributes || !attributes->is_object())
      return Error(path + "/attributes", "must be an object");
    int64_t position = -1, normal = -1, uv = -1;
    if (!Member(*attributes, "POSITION")) return Error(path + "/attributes", "has no POSITION");
    std::string where = path + "/attributes";
    if (!Attribute(*attributes, where, "POSITION", "VEC3", -1, &position) ||
        !Attribute(*attributes, where, "NORMAL", "VEC3", position, &normal) ||
        !Attribute(*attributes, where, "TEXCOORD_0", "VEC2", position, &uv))
      return false;
    uint64_t corners = accessors_[position].count;
    // With indices, the corners are the entries of the index accessor; without them, the positions
    // in their order.
    if (indices >= 0) {
      const AccessorFacts& facts = accessors_[indices];
      std::string at = "/accessors/" + std::to_string(indices);
      if (facts.type != "SCALAR") return Error(at + "/type", "indices must be SCALAR");
      if (facts.componentType != 5121 && facts.componentType != 5123 && facts.componentType != 5125)
        return Error(at + "/componentType",
                     std::to_string(facts.componentType) +
                         ": indices are UNSIGNED_BYTE (5121), UNSIGNED_SHORT (5123) or "
                         "UNSIGNED_INT (5125)");
      corners = facts.count;
    }
    // Strips and fans may have any number of corners. The error points at whichever accessor gave
    // the number.
    if (mode == 4 && corners % 3 != 0)
      return Error(indices >= 0 ? "/accessors/" + std::to_string(indices) + "/count"
                                : "/accessors/" + std::to_string(position) + "/count",
                   std::to_string(corners) + " corners of triangles: not a multiple of 3");
    // In a strip or fan each corner after the second makes a triangle: 12 corners are 10 triangles
    // there, but 4 in mode 4. Fewer than 3 corners give 0, which keeps the unsigned subtraction
    // from wrapping.
    uint64_t triangles = mode == 4 ? corners / 3 : corners >= 3 ? corners - 2 : 0;
    // With normals the vertices can be shared. Without them, three vertices are counted for each
    // triangle: a cube of 8 positions and 12 triangles counts 8 vertices with normals and 36
    // without.
    uint64_t vertices = normal >= 0 ? accessors_[position].count : 3 * triangles;
    facts_->triangles += triangles;
    facts_->peakBytes += MeshBytes(vertices, triangles, uv >= 0);
    return true;
  }

  // Each node has at most one parent and no node is its own ancestor.
  bool Nodes() {
    std::vector<const json*> nodes;
    if (!Objects(document_, "", "nodes", &nodes)) return false;
    std::vector<std::vector<size_t>> children(nodes.size());
    // The parent of each node, -1 for none; filled from the children lists, since glTF stores
    // links downwards only.
    std::vector<int64_t> parent(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i) {
      std::string path = "/nodes/" + std::to_string(i);
      const json& node = *nodes[i];
      int64_t mesh = -1, skin = -1, camera = -1;
      // A place for Numbers to write to: the transforms are checked for their shape here, and
      // their values are not used.
      double numbers[16];
      std::string name;
      if (!String(node, path, "name", &name) ||
          !Index(node, path, "mesh", meshCount_, "meshes", false, &mesh) ||
          !Indices(node, path, "children", nodes.size(), "nodes", &children[i]) ||
          !Numbers(node, path, "matrix", 16, numbers) ||
          !Numbers(node, path, "translation", 3, numbers) ||
          !Numbers(node, path, "rotation", 4, numbers) || !Numbers(node, path, "scale", 3, numbers))
        return false;
      // Skins are passed over, so the index is not held against the skins array: SIZE_MAX as the
      // size asks for little more than a non-negative integer. The same goes for cameras.
      if (Member(node, "skin") && !Index(node, path, "skin", SIZE_MAX, "skins", false, &skin))
        return false;
      if (Member(node, "camera") && !Index(node, path, "camera", SIZE_MAX, "cameras", false, &camera))
        return false;
      skinnedNodes_ += skin >= 0;
      cameraNodes_ += camera >= 0;
      for (size_t c = 0; c < children[i].size(); ++c) {
        size_t child = children[i][c];
        std::string where = path + "/children/" + std::to_string(c);
        // The chain walk below would find this loop as well; caught here, it gets a plainer
        // message.
        if (child == i) return Error(where, "node " + std::to_string(i) + " is its own child: a loop in the node hierarchy");
        // Also refuses a node that stands twice in one children list: at its second place its
        // parent is already set, to this same node.
        if (parent[child] >= 0)
          return Error(where, "node " + std::to_string(child) + " is already a child of node " +
                                  std::to_string(parent[child]) +
                                  ": a node has one parent in a glTF hierarchy");
        parent[child] = int64_t(i);
      }
    }
    // With one parent each, a loop is a chain of parents that comes back to where it started.
    std::vector<char> state(nodes.size(), 0);  // 0 unseen, 1 on the chain being followed, 2 done
    // Each node joins one chain in the whole loop, because the walk stops at nodes that have been
    // seen, so the work grows linearly with the number of nodes.
    for (size_t start = 0; start < nodes.size(); ++start) {
      std::vector<size_t> chain;
      int64_t n = int64_t(start);
      while (n >= 0 && state[n] == 0) {
        state[n] = 1;
        chain.push_back(size_t(n));
        n = parent[n];
      }
      // Earlier chains are marked 2, so a 1 means that this chain met itself. With children 0 -> 1
      // -> 2 -> 0, the walk up from 0 goes 0, 2, 1 and returns to 0; the last node, 1, is a child
      // of 0, and the error names /nodes/0/children/0. A walk that ends at a root or at a 2 holds
      // no loop.
      if (n >= 0 && state[n] == 1) {
        size_t child = chain.back();  // the chain's last node is a child of n
        for (size_t c = 0; c < children[n].size(); ++c)
          if (children[n][c] == child)
            return Error("/nodes/" + std::to_string(n) + "/children/" + std::to_string(c),
                         "node " + std::to_string(child) + " leads back to node " +
                             std::to_string(n) + ": a loop in the node hierarchy");
      }
      // Without this mark, a later chain that joins this one would be taken for a loop.
      for (size_t c : chain) state[c] = 2;
    }
    nodeCount_ = nodes.size();
    return true;
  }

  bool Scenes() {
    std::vector<const json*> scenes;
    if (!Objects(document_, "", "scenes", &scenes)) return false;
    // Filled anew for each scene and not used afterwards: the call is there for its checks on the
    // indices.
    std::vector<size_t> roots;
    for (size_t i = 0; i < scenes.size(); ++i)
      if (!Indices(*scenes[i], "/scenes/" + std::to_string(i), "nodes", nodeCount_, "nodes", &roots))
        return false;
    int64_t scene = -1;
    return Index(document_, "", "scene", scenes.size(), "scenes", false, &scene);
  }

  bool PassedOver() {
    // Reports the larger of the array's length and the number of nodes that refer to it: one skin
    // used by three nodes gives "skins passed over (3)". A key that is no array counts as 0 and is
    // not an error, since its content is not read.
    auto counted = [&](const char* key, const char* what, size_t alsoOnNodes) {
      const json* array = Member(document_, key);
      size_t count = array && array->is_array() ? array->size() : 0;
      if (count > 0 || alsoOnNodes > 0)
        facts_->warnings.push_back(std::string(what) + " passed over (" +
                                   std::to_string(std::max(count, alsoOnNodes)) + ")");
    };
    // Relies on the totals that Nodes() has gathered, as the lines below rely on those of
    // Primitive(), so this step has to run last.
    counted("skins", "skins", skinnedNodes_);
    counted("cameras", "cameras", cameraNodes_);
    counted("animations", "animations", 0);
    if (morphTargets_) facts_->warnings.push_back("morph targets passed over");
    if (pointsAndLines_ > 0)
      facts_->warnings.push_back("points and lines passed over (" +
                                 std::to_string(pointsAndLines_) + " primitives)");
    facts_->peakBytes += place_.fileBytes;
    return true;
  }

  const json& document_;
  const GltfDocumentPlace& place_;
  GltfDocumentFacts* facts_;
  Failure* failure_;
  std::vector<std::string> used_;
  std::vector<uint64_t> bufferLengths_, viewLengths_, viewStrides_;
  std::vector<AccessorFacts> accessors_;
  // Each is set at the end of its own section and is 0 until then.
  size_t imageCount_ = 0, textureCount_ = 0, materialCount_ = 0, meshCount_ = 0, nodeCount_ = 0;
  size_t skinnedNodes_ = 0, cameraNodes_ = 0, pointsAndLines_ = 0;
  bool morphTargets_ = false;
};

}  // namespace

bool IsSupportedGltfExtension(const std::string& name) {
  // Quantized attributes are read through their component type and normalisation, as any other.
  return name == "KHR_mesh_quantization";
}

// A GLB has a 12-byte header (magic, version, length), then chunks with an 8-byte header (length,
// type) each; the JSON's data thus starts at byte 20. Use *chunks only after true: an error in the
// second chunk leaves the JSON fields filled in.
bool SplitGlb(const std::vector<unsigned char>& bytes, const std::string& file, GlbChunks* chunks,
              Failure* failure) {
  auto error = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, file + ": GLB header: " + what);
  };
  // The size comes first: it covers the fixed reads below, which reach up to byte 19.
  if (bytes.size() < 20 || std::memcmp(bytes.data(), "glTF", 4) != 0)
    return error("not a GLB file (no \"glTF\" magic and header)");
  if (Little32(&bytes[4]) != 2)
    return error("version " + std::to_string(Little32(&bytes[4])) + ", the reader reads 2");
  // An exact match, so both a file that was cut short and one with bytes added at its end are
  // refused.
  if (Little32(&bytes[8]) != bytes.size())
    return error("its length says " + std::to_string(Little32(&bytes[8])) +
                 " bytes, but the file has " + std::to_string(bytes.size()));
  // Held in 64 bits so that 20 + jsonLength cannot wrap for a length near 2^32.
  uint64_t jsonLength = Little32(&bytes[12]);
  if (std::memcmp(&bytes[16], "JSON", 4) != 0) return error("the first chunk is not JSON");
  if (jsonLength == 0 || 20 + jsonLength > bytes.size() || jsonLength % 4 != 0)
    return error("the JSON chunk's length " + std::to_string(jsonLength) +
                 " is not a multiple of 4 inside the file's " + std::to_string(bytes.size()) +
                 " bytes");
  chunks->jsonOffset = 20;
  chunks->jsonLength = size_t(jsonLength);
  // Both stay 0 when the file ends after the JSON, which is allowed: its buffers then need URIs.
  chunks->binOffset = chunks->binLength = 0;
  uint64_t next = 20 + jsonLength;
  if (next == bytes.size()) return true;
  // The length is read only when a whole chunk header is left; otherwise the 0 is a filler, and
  // the next test refuses the file before it looks at the type.
  uint64_t binLength = next + 8 <= bytes.size() ? Little32(&bytes[next]) : 0;
  if (next + 8 > bytes.size() || std::memcmp(&bytes[next + 4], "BIN\0", 4) != 0)
    return error("the chunk after the JSON is not BIN");
  // With 100 bytes of JSON, the chunk's header is at byte 120 and its data starts at 128; a length
  // of 24 then needs a file of at least 152 bytes. Bytes after this chunk are not looked at.
  if (binLength == 0 || binLength % 4 != 0 || next + 8 + binLength > bytes.size())
    return error("the BIN chunk's length " + std::to_string(binLength) +
                 " is not a multiple of 4 inside the file's " + std::to_string(bytes.size()) +
                 " bytes");
  chunks->binOffset = size_t(next + 8);
  chunks->binLength = size_t(binLength);
  return true;
}

// Resets *facts first, so old contents do not add to the sums. After a failure it holds what was
// gathered up to the error, which is no total for the model.
bool CheckGltfDocument(const json& document, const GltfDocumentPlace& place,
                       GltfDocumentFacts* facts, Failure* failure) {
  *facts = GltfDocumentFacts();
  return DocumentCheck(document, place, facts, failure).Run();
}
