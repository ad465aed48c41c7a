// The mattes of an OpenEXR file read back: the types its header declares under cryptomatte/
// keys, the names of their manifests, and the matte of any names, from the ranks of each pixel.
// Any file in the matte format is read, not only the host's own. The header alone gives the
// types and names; a matte decodes only the channels of the types it needs, a block at a time.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exit_code.h"
#include "exr_reader.h"

class TaskQueue;

struct MatteFileType {
  std::string name;                          // e.g. "CryptoObject"
  std::string key;                           // the 7 hex digits of its attributes
  std::map<std::string, uint32_t> manifest;  // name -> the bits of its id
  std::vector<std::string> layers;           // "CryptoObject00", ... found in the file
  std::vector<std::array<int, 4>> channels;  // each layer's R, G, B, A in the reader's list
};

// The most pixels a matte is made of: its coverage takes 4 bytes a pixel, its picture one more.
constexpr int64_t kMaxMattePixels = int64_t(1) << 26;
// The most memory the blocks decoding side by side may take together (a slot's buffers and the
// library's); one block decodes at a time when one slot needs more.
constexpr uint64_t kMatteDecodingBytes = uint64_t(256) << 20;

class MatteFile {
 public:
  // Reads the header of `path` (UTF-8), no pixel; false with *failure naming the file and what
  // is wrong with it.
  [[nodiscard]] bool Open(const std::string& path, Failure* failure);

  int Width() const { return reader_.Width(); }
  int Height() const { return reader_.Height(); }
  const std::vector<MatteFileType>& Types() const { return types_; }

  // The coverage of `names` summed, a value a pixel row by row. A name is looked up in every
  // type's manifest; "TYPE/name" picks one type. False with *failure when a name is in no
  // manifest, or in more than one type without saying which (exit 2), and when the file cannot
  // give the matte: a type without layers, a picture past kMaxMattePixels, a block that is
  // missing or damaged (exit 1). Blocks decode on the threads of `helpers` too, when given.
  [[nodiscard]] bool Matte(const std::vector<std::string>& names, std::vector<float>* matte,
                           Failure* failure, TaskQueue* helpers = nullptr);

 private:
  ExrReader reader_;
  std::vector<MatteFileType> types_;
};
