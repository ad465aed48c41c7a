// Small glTF files made in a test: a document and its one binary buffer, written as .gltf with
// a .bin beside it, as .gltf with the buffer in a data URI, or as .glb.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_paths.h"

class GltfFixture {
 public:
  GltfFixture() {
    document = {{"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", {0}}}}},
                {"nodes", nlohmann::json::array()}, {"meshes", nlohmann::json::array()},
                {"accessors", nlohmann::json::array()}, {"bufferViews", nlohmann::json::array()}};
  }

  // An accessor over `values` (floats, `components` a element), its index.
  int Floats(const std::vector<float>& values, int components) {
    static const char* const types[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    int view = View(values.data(), values.size() * sizeof(float));
    document["accessors"].push_back({{"bufferView", view}, {"componentType", 5126},
                                     {"count", values.size() / components},
                                     {"type", types[components]}});
    return int(document["accessors"].size()) - 1;
  }

  // An accessor of indices stored as UNSIGNED_BYTE (5121), UNSIGNED_SHORT (5123) or
  // UNSIGNED_INT (5125).
  int Indices(const std::vector<uint32_t>& indices, int componentType) {
    std::vector<unsigned char> bytes;
    size_t size = componentType == 5121 ? 1 : componentType == 5123 ? 2 : 4;
    for (uint32_t index : indices)
      for (size_t b = 0; b < size; ++b) bytes.push_back((index >> (8 * b)) & 0xff);
    int view = View(bytes.data(), bytes.size());
    document["accessors"].push_back({{"bufferView", view}, {"componentType", componentType},
                                     {"count", indices.size()}, {"type", "SCALAR"}});
    return int(document["accessors"].size()) - 1;
  }

  // A mesh of one triangle primitive, its index.
  int Mesh(const std::string& name, const nlohmann::json& attributes, int indices = -1,
           int material = -1) {
    nlohmann::json primitive = {{"attributes", attributes}};
    if (indices >= 0) primitive["indices"] = indices;
    if (material >= 0) primitive["material"] = material;
    document["meshes"].push_back({{"name", name}, {"primitives", {primitive}}});
    return int(document["meshes"].size()) - 1;
  }

  int Node(const nlohmann::json& node) {
    document["nodes"].push_back(node);
    return int(document["nodes"].size()) - 1;
  }

  // Bytes of their own in the buffer, 4-byte aligned: a view's index.
  int View(const void* data, size_t size) {
    while (bin.size() % 4) bin.push_back(0);
    size_t offset = bin.size();
    bin.insert(bin.end(), static_cast<const unsigned char*>(data),
               static_cast<const unsigned char*>(data) + size);
    document["bufferViews"].push_back(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
    return int(document["bufferViews"].size()) - 1;
  }

  // The document with its buffer named by `uri`.
  nlohmann::json WithBuffer(const std::string& uri) const {
    nlohmann::json text = document;
    text["buffers"] = {{{"uri", uri}, {"byteLength", bin.size()}}};
    return text;
  }

  // NAME.gltf and NAME.bin in `folder`; the path of the .gltf.
  std::string WriteGltf(const std::string& folder, const std::string& name) const {
    nlohmann::json text = WithBuffer(name + ".bin");
    Write(JoinPath(folder, name + ".bin"), std::string(bin.begin(), bin.end()));
    std::string path = JoinPath(folder, name + ".gltf");
    Write(path, text.dump(1));
    return path;
  }

  // NAME.gltf alone, its buffer in a data URI.
  std::string WriteEmbedded(const std::string& folder, const std::string& name) const {
    nlohmann::json text = document;
    text["buffers"] = {{{"uri", "data:application/octet-stream;base64," + Base64(bin)},
                        {"byteLength", bin.size()}}};
    std::string path = JoinPath(folder, name + ".gltf");
    Write(path, text.dump(1));
    return path;
  }

  // NAME.glb with the buffer as its binary chunk.
  std::string WriteGlb(const std::string& folder, const std::string& name) const {
    std::string path = JoinPath(folder, name + ".glb");
    Write(path, Glb());
    return path;
  }

  // The GLB's bytes; its buffer says `bufferLength` bytes (0: the binary chunk's own).
  std::string Glb(size_t bufferLength = 0) const {
    nlohmann::json text = document;
    text["buffers"] = {{{"byteLength", bufferLength ? bufferLength : bin.size()}}};
    std::string json = text.dump();
    while (json.size() % 4) json += ' ';
    std::string binary(bin.begin(), bin.end());
    while (binary.size() % 4) binary += '\0';
    std::string glb = "glTF" + Word(2) + Word(uint32_t(12 + 8 + json.size() + 8 + binary.size()));
    glb += Word(uint32_t(json.size())) + "JSON" + json;
    glb += Word(uint32_t(binary.size())) + std::string("BIN\0", 4) + binary;
    return glb;
  }

  static std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      uint32_t n = uint32_t(bytes[i]) << 16;
      if (i + 1 < bytes.size()) n |= uint32_t(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) n |= bytes[i + 2];
      out += letters[(n >> 18) & 63];
      out += letters[(n >> 12) & 63];
      out += i + 1 < bytes.size() ? letters[(n >> 6) & 63] : '=';
      out += i + 2 < bytes.size() ? letters[n & 63] : '=';
    }
    return out;
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  nlohmann::json document;
  std::vector<unsigned char> bin;

 private:
  static std::string Word(uint32_t value) {
    std::string word(4, '\0');
    std::memcpy(&word[0], &value, 4);
    return word;
  }
};
