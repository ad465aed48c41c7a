/*
 * Reads named mattes back out of an OpenEXR file in two steps. Open takes the header alone: it
 * groups the cryptomatte attributes by key, parses each manifest into names and id bits, then ties
 * each type's layers to channel indices. Matte builds on that: it turns the given names into
 * wanted ids per type, makes its checks before taking the picture's memory, then decodes blocks
 * side by side and sums the coverage of the ranks whose id is wanted. Both work on reader_ and
 * types_, so Open must have succeeded before Matte is called.
 */
#include "matte_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "json_library.h"

#include "parallel_for.h"
#include "task_queue.h"

namespace {

const char kPrefix[] = "cryptomatte/";

// Exactly 8 lowercase hex digits, as the format writes an id: no sign, space or 0x.
bool ParseId(const std::string& hex, uint32_t* bits) {
  if (hex.size() != 8) return false;
  uint32_t value = 0;
  for (char c : hex) {
    // Upper-case letters fall through to -1 as well.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    // Each digit moves the earlier ones up four bits: "0000001f" ends as 1 * 16 + 15 = 31. Eight
    // digits just fill the 32 bits.
    value = value << 4 | uint32_t(digit);
  }
  *bits = value;
  return true;
}

}  // namespace

bool MatteFile::Open(const std::string& path, Failure* failure) {
  auto fail = [&](const std::string& what) {
    return Fail(failure, ExitCode::kInputWrong, path + ": " + what);
  };
  // Emptied first, so that a file that cannot be opened does not leave the previous file's types
  // behind.
  types_.clear();
  if (!reader_.Open(path, failure)) return false;

  // cryptomatte/KEY/FIELD attributes, gathered by key.
  std::map<std::string, std::map<std::string, std::string>> byKey;
  for (const ExrAttributeInfo& attribute : reader_.Attributes()) {
    const std::string& name = attribute.name;
    // sizeof counts the terminating zero, hence the - 1 here and below.
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
    size_t slash = name.find('/', sizeof kPrefix - 1);
    if (slash == std::string::npos) continue;
    // "cryptomatte/ab12cd3/name" is filed under key "ab12cd3", field "name".
    byKey[name.substr(sizeof kPrefix - 1, slash - (sizeof kPrefix - 1))][name.substr(slash + 1)] =
        attribute.text;
  }
  for (auto& [key, fields] : byKey) {
    MatteFileType type;
    type.key = key;
    // operator[] gives an empty text for an absent field, so absent and empty are treated alike.
    type.name = fields["name"];
    if (type.name.empty()) return fail("cryptomatte/" + key + " has no name");
    // A type that states no hash is accepted; one that states another hash is refused.
    if (!fields["hash"].empty() && fields["hash"] != "MurmurHash3_32")
      return fail(type.name + ": ids hashed with \"" + fields["hash"] +
                  "\"; only MurmurHash3_32 is read");
    // The false turns exceptions off: text that is not JSON comes back as a discarded value,
    // tested next.
    nlohmann::json manifest = nlohmann::json::parse(fields["manifest"], nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
      return fail(type.name + ": its manifest (cryptomatte/" + key +
                  "/manifest) is not a JSON object");
    for (auto item = manifest.begin(); item != manifest.end(); ++item) {
      uint32_t bits = 0;
      if (!item.value().is_string() || !ParseId(item.value().get<std::string>(), &bits))
        return fail(type.name + ": the manifest's id of \"" + item.key() + "\" is " +
                    item.value().dump() + ", not 8 lowercase hex digits");
      type.manifest[item.key()] = bits;
    }
    types_.push_back(std::move(type));
  }

  // Layers TYPEnn with R, G, B and A, all four 32-bit floats.
  const std::vector<ExrChannelInfo>& channels = reader_.Channels();
  for (MatteFileType& type : types_) {
    // The search stops at the first number without a channel, so layers 00, 01 and 03 give two.
    for (int layer = 0; layer < 100; ++layer) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%02d", layer);
      std::string prefix = type.name + digits + ".";
      std::array<int, 4> found = {-1, -1, -1, -1};
      int count = 0;
      for (size_t i = 0; i < channels.size(); ++i) {
        const std::string& name = channels[i].name;
        size_t at = std::string("RGBA").find(name.back());
        // Exactly one letter may follow the prefix. Its place in "RGBA" is also its slot in
        // `found`, so G goes to 1.
        if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
            at == std::string::npos)
          continue;
        // An id is the float's exact bit pattern, which a narrower type cannot hold.
        if (channels[i].type != ExrSampleType::kFloat)
          return fail("channel " + name + " is not a 32-bit float channel: its ids are lost");
        found[at] = static_cast<int>(i);
        ++count;
      }
      if (count == 0) break;
      if (count != 4)
        return fail("layer " + prefix.substr(0, prefix.size() - 1) +
                    " lacks a channel of R, G, B, A");
      // layers and channels grow together: the same index means the same layer in both.
      type.layers.push_back(prefix.substr(0, prefix.size() - 1));
      type.channels.push_back(found);
    }
  }
  return true;
}

bool MatteFile::Matte(const std::vector<std::string>& names, std::vector<float>* matte,
                      Failure* failure, TaskQueue* helpers) {
  const std::string& path = reader_.Path();
  // The ids wanted in each type.
  std::vector<std::vector<uint32_t>> wanted(types_.size());
  for (const std::string& given : names) {
    std::string typeName, name = given;
    size_t slash = given.find('/');
    // The part before the first slash counts as a type only when it equals a type's name.
    // Otherwise the whole text is the name, so a name such as "props/ball" can be given as it
    // stands.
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
                  path + ": no matte is named \"" + given +
                      "\"; the names are: " + (known.empty() ? "(none)" : known));
    }
    if (in.size() > 1) {
      std::string which;
      for (size_t t : in) which += (which.empty() ? "" : " or ") + types_[t].name + "/" + name;
      return Fail(failure, ExitCode::kCommandLineWrong,
                  path + ": \"" + name + "\" names a matte of more than one type: write " + which);
    }
    const MatteFileType& type = types_[in[0]];
    if (type.layers.empty())
      return Fail(failure, ExitCode::kInputWrong,
                  path + ": " + type.name + " (cryptomatte/" + type.key + ") names \"" + name +
                      "\" but the file has none of its layers (" + type.name +
                      "00.R, ...): its mattes are lost");
    // A name given twice puts its id here twice, which does no harm: the ids are only searched for
    // membership.
    wanted[in[0]].push_back(type.manifest.at(name));
  }

  if (reader_.Tiled())
    return Fail(failure, ExitCode::kInputWrong, path + ": tiled pixels are not read");
  // Widened before multiplying, since the product of two ints could overflow.
  int64_t pixels = int64_t(Width()) * Height();
  if (pixels > kMaxMattePixels)
    return Fail(failure, ExitCode::kInputWrong,
                path + ": its picture is " + std::to_string(Width()) + " by " +
                    std::to_string(Height()) + " pixels, more than the " +
                    std::to_string(kMaxMattePixels) + " a matte is made of");
  // Every block's place and size before the picture's memory is taken.
  if (!reader_.CheckBlocks(failure)) return false;

  // The channels to decode: each wanted type's layers, ids and coverage in pairs.
  struct Rank {
    size_t ids, coverage;  // into `decode`
    // Points into the outer `wanted`, which must not change size while ranks are in use.
    const std::vector<uint32_t>* wanted;
  };
  std::vector<int> decode;
  std::vector<Rank> ranks;
  for (size_t t = 0; t < types_.size(); ++t) {
    if (wanted[t].empty()) continue;
    for (const std::array<int, 4>& layer : types_[t].channels)
      for (int pair = 0; pair < 2; ++pair) {
        // R and G are the layer's first rank, B and A its second. Two layers give eight channels
        // and four ranks, with ids at 0, 2, 4 and 6.
        ranks.push_back({decode.size(), decode.size() + 1, &wanted[t]});
        decode.push_back(layer[pair * 2]);
        decode.push_back(layer[pair * 2 + 1]);
      }
  }

  // Blocks decode side by side: each thread takes the next block not taken and decodes it on a
  // slot of its own (the library's state and buffers), as many slots as the memory for decoding
  // allows. The matte is taken whole only now that every block has been checked.
  size_t width = size_t(Width());
  size_t blockValues = width * size_t(reader_.LinesPerBlock());
  uint64_t slotBytes = uint64_t(decode.size()) * blockValues * 4 + 3 * reader_.BlockBytes();
  // The calling thread counts as one beside the helpers. With 7 helper threads and slots of 100
  // MB, 256 / 100 leaves 2 slots; the outer max keeps one even when a slot exceeds the limit.
  int slots = int(std::max<uint64_t>(
      1, std::min<uint64_t>(uint64_t(1 + (helpers ? helpers->Threads() : 0)),
                            kMatteDecodingBytes / std::max<uint64_t>(1, slotBytes))));
  reader_.SetSlots(slots);
  matte->assign(size_t(pixels), 0.0f);
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::vector<Failure> failures(reader_.Blocks() > 0 ? size_t(reader_.Blocks()) : 0);
  // char rather than bool: vector<bool> packs its elements into shared words, which threads could
  // not set independently.
  std::vector<char> failed(failures.size(), 0);
  ParallelFor(helpers, slots, [&](int slot) {
    std::vector<float> values(decode.size() * blockValues);
    std::vector<void*> to(decode.size());
    // Channel i has a plane of its own, starting at i * blockValues.
    for (size_t i = 0; i < decode.size(); ++i) to[i] = &values[i * blockValues];
    for (int block; !stop && (block = next++) < reader_.Blocks();) {
      if (!reader_.ReadBlock(block, decode, to, &failures[size_t(block)], slot)) {
        failed[size_t(block)] = 1;
        // Blocks are taken in rising order and a taken block is always finished, so every block
        // before this one still gets its result.
        stop = true;
        return;
      }
      // A block may have fewer lines than LinesPerBlock(); the planes stay blockValues apart all
      // the same.
      size_t count = width * size_t(reader_.BlockLines(block));
      float* out = matte->data() + width * size_t(reader_.BlockFirstLine(block));
      for (const Rank& rank : ranks) {
        const float* ids = &values[rank.ids * blockValues];
        const float* coverage = &values[rank.coverage * blockValues];
        const std::vector<uint32_t>& ofType = *rank.wanted;
        for (size_t i = 0; i < count; ++i) {
          if (coverage[i] == 0.0f) continue;
          uint32_t bits;
          // Compared as bits, not as float values, because the manifest gives bits.
          std::memcpy(&bits, &ids[i], 4);
          if (std::find(ofType.begin(), ofType.end(), bits) != ofType.end())
            out[i] += coverage[i];
        }
      }
    }
  });
  // The first block at fault is the one named.
  for (size_t block = 0; block < failed.size(); ++block)
    if (failed[block]) {
      *failure = failures[block];
      // No partly summed matte is handed back.
      matte->clear();
      return false;
    }
  return true;
}
