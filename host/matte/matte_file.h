// The mattes of an OpenEXR file read back: the types its header declares under cryptomatte/
// keys, the names of their manifests, and the matte of any names, from the ranks of each pixel.
// Any file in the matte format is read, not only the host's own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exit_code.h"

struct MatteFileType {
  std::string name;                          // e.g. "CryptoObject"
  std::string key;                           // the 7 hex digits of its attributes
  std::map<std::string, uint32_t> manifest;  // name -> the bits of its id
  std::vector<std::string> layers;           // "CryptoObject00", ... found in the file
};

class MatteFile {
 public:
  // Reads the header and the matte channels of `path` (UTF-8); false with *failure naming the
  // file and what is wrong with it.
  bool Open(const std::string& path, Failure* failure);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<MatteFileType>& Types() const { return types_; }

  // The coverage of `names` summed, a value a pixel row by row. A name is looked up in every
  // type's manifest; "TYPE/name" picks one type. False with *failure when a name is in no
  // manifest, or in more than one type without saying which.
  bool Matte(const std::vector<std::string>& names, std::vector<float>* matte,
             Failure* failure) const;

 private:
  std::string path_;
  int width_ = 0, height_ = 0;
  std::vector<MatteFileType> types_;
  std::map<std::string, std::vector<float>> channels_;  // the matte channels by name
};
