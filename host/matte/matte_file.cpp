#include "matte_file.h"

#include <memory>
#include "json_library.h"
#include <set>

#include "file_system.h"
#include "tinyexr.h"
#include "windows_error.h"

namespace {

const char kPrefix[] = "cryptomatte/";

std::string Attribute(const EXRAttribute& a) {
  return std::string(reinterpret_cast<const char*>(a.value), a.size);
}

}  // namespace

bool MatteFile::Open(const std::string& path, Failure* failure) {
  path_ = path;
  auto fail = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, path + ": " + what);
  };
  std::string bytes;
  DWORD code = 0;
  if (!ReadWholeFile(path, &bytes, &code))
    return fail("cannot open the file: " + WindowsErrorText(code));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());

  EXRVersion version;
  if (ParseEXRVersionFromMemory(&version, data, bytes.size()) != TINYEXR_SUCCESS)
    return fail("not an OpenEXR file");
  if (version.multipart || version.tiled || version.non_image)
    return fail("a multi-part, tiled or deep file: only single-part scanline files are read");
  EXRHeader header;
  InitEXRHeader(&header);
  std::unique_ptr<EXRHeader, int (*)(EXRHeader*)> headerGuard(&header, FreeEXRHeader);
  const char* err = nullptr;
  if (ParseEXRHeaderFromMemory(&header, &version, data, bytes.size(), &err) != TINYEXR_SUCCESS) {
    std::string reason = err ? err : "its header cannot be read";
    FreeEXRErrorMessage(err);
    return fail(reason);
  }

  // cryptomatte/KEY/FIELD attributes, gathered by key.
  std::map<std::string, std::map<std::string, std::string>> byKey;
  for (int i = 0; i < header.num_custom_attributes; ++i) {
    std::string name = header.custom_attributes[i].name;
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
    size_t slash = name.find('/', sizeof kPrefix - 1);
    if (slash == std::string::npos) continue;
    byKey[name.substr(sizeof kPrefix - 1, slash - (sizeof kPrefix - 1))][name.substr(slash + 1)] =
        Attribute(header.custom_attributes[i]);
  }
  for (auto& [key, fields] : byKey) {
    MatteFileType type;
    type.key = key;
    type.name = fields["name"];
    if (type.name.empty()) return fail("cryptomatte/" + key + " has no name");
    if (!fields["hash"].empty() && fields["hash"] != "MurmurHash3_32")
      return fail(type.name + ": ids hashed with \"" + fields["hash"] +
                  "\"; only MurmurHash3_32 is read");
    nlohmann::json manifest = nlohmann::json::parse(fields["manifest"], nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
      return fail(type.name + ": its manifest (cryptomatte/" + key +
                  "/manifest) is not a JSON object");
    for (auto item = manifest.begin(); item != manifest.end(); ++item) {
      std::string hex = item.value().is_string() ? item.value().get<std::string>() : "";
      char* end = nullptr;
      unsigned long bits = std::strtoul(hex.c_str(), &end, 16);
      if (hex.size() != 8 || *end)
        return fail(type.name + ": the manifest's id of \"" + item.key() + "\" is " +
                    item.value().dump() + ", not 8 hex digits");
      type.manifest[item.key()] = static_cast<uint32_t>(bits);
    }
    types_.push_back(std::move(type));
  }

  // Layers TYPEnn with R, G, B and A, all four 32-bit floats.
  std::vector<bool> wanted(header.num_channels, false);
  for (MatteFileType& type : types_) {
    for (int layer = 0;; ++layer) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%02d", layer);
      std::string prefix = type.name + digits + ".";
      int found = 0;
      for (int i = 0; i < header.num_channels; ++i) {
        std::string name = header.channels[i].name;
        if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
            std::string("RGBA").find(name.back()) == std::string::npos)
          continue;
        if (header.pixel_types[i] != TINYEXR_PIXELTYPE_FLOAT)
          return fail("channel " + name + " is not a 32-bit float channel: its ids are lost");
        wanted[i] = true;
        ++found;
      }
      if (found == 0) break;
      if (found != 4)
        return fail("layer " + prefix.substr(0, prefix.size() - 1) +
                    " lacks a channel of R, G, B, A");
      type.layers.push_back(prefix.substr(0, prefix.size() - 1));
    }
  }
  for (int i = 0; i < header.num_channels; ++i)
    header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;

  EXRImage image;
  InitEXRImage(&image);
  if (LoadEXRImageFromMemory(&image, &header, data, bytes.size(), &err) != TINYEXR_SUCCESS) {
    std::string reason = err ? err : "its pixels cannot be read";
    FreeEXRErrorMessage(err);
    return fail(reason);
  }
  std::unique_ptr<EXRImage, int (*)(EXRImage*)> imageGuard(&image, FreeEXRImage);
  if (image.images == nullptr) return fail("tiled pixels are not read");
  width_ = image.width;
  height_ = image.height;
  for (int i = 0; i < header.num_channels; ++i) {
    if (!wanted[i]) continue;
    const float* p = reinterpret_cast<const float*>(image.images[i]);
    channels_[header.channels[i].name].assign(p, p + size_t(width_) * height_);
  }
  return true;
}

bool MatteFile::Matte(const std::vector<std::string>& names, std::vector<float>* matte,
                      Failure* failure) const {
  // The ids wanted in each type.
  std::vector<std::set<uint32_t>> wanted(types_.size());
  for (const std::string& given : names) {
    std::string typeName, name = given;
    size_t slash = given.find('/');
    for (const MatteFileType& t : types_)
      if (slash != std::string::npos && given.compare(0, slash, t.name) == 0 &&
          slash == t.name.size())
        typeName = t.name, name = given.substr(slash + 1);
    std::vector<size_t> in;
    for (size_t t = 0; t < types_.size(); ++t)
      if ((typeName.empty() || types_[t].name == typeName) && types_[t].manifest.count(name))
        in.push_back(t);
    if (in.empty()) {
      std::string known;
      for (const MatteFileType& t : types_)
        for (const auto& n : t.manifest)
          known += (known.empty() ? "" : ", ") + t.name + "/" + n.first;
      return Fail(failure, ExitCode::kCommandLineWrong,
                  path_ + ": no matte is named \"" + given +
                      "\"; the names are: " + (known.empty() ? "(none)" : known));
    }
    if (in.size() > 1) {
      std::string which;
      for (size_t t : in) which += (which.empty() ? "" : " or ") + types_[t].name + "/" + name;
      return Fail(failure, ExitCode::kCommandLineWrong,
                  path_ + ": \"" + name + "\" names a matte of more than one type: write " + which);
    }
    wanted[in[0]].insert(types_[in[0]].manifest.at(name));
  }

  matte->assign(size_t(width_) * height_, 0.0f);
  for (size_t t = 0; t < types_.size(); ++t) {
    if (wanted[t].empty()) continue;
    for (const std::string& layer : types_[t].layers) {
      for (const char* pair : {"RG", "BA"}) {
        const std::vector<float>& ids = channels_.at(layer + "." + pair[0]);
        const std::vector<float>& coverage = channels_.at(layer + "." + pair[1]);
        for (size_t i = 0; i < matte->size(); ++i) {
          uint32_t bits;
          std::memcpy(&bits, &ids[i], 4);
          if (coverage[i] != 0.0f && wanted[t].count(bits)) (*matte)[i] += coverage[i];
        }
      }
    }
  }
  return true;
}
