// Mutated EXR files through host matte's reading, in one process with fixed seeds: truncations,
// bytes flipped, header fields (the data window, compression, line order, channel types and
// sampling), the offset table, block leaders, attribute sizes and manifests. Each file is read
// or refused as bad input with a message naming it; none crashes, hangs (a file may take at
// most kMostSecondsAFile) or takes the process past kMostBytes of memory. Every other file is
// decoded on helper threads as well.
//
// 300 files in a normal run; ORVANTI_LONG=1 (the test run's long mode) makes it 12,000.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "exr_file.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "host/matte/exr_bytes.h"
#include "matte_file.h"
#include "matte_hash.h"
#include "task_queue.h"

namespace {

// Covers opening one file and reading all its mattes; writing the file is not counted.
const double kMostSecondsAFile = 10.0;
// 512 MB for the whole test program, the test's own buffers included.
const size_t kMostBytes = size_t(512) << 20;

// SplitMix64: the same numbers on every machine, unlike the standard distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // The state moves by a fixed step and the mixing works on a copy, so a seed of 0 gives useful
    // numbers too. Unsigned overflow wraps, as the method needs.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // From 0 to n - 1, and 0 when n is 0, where the remainder would divide by zero.
  size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }

 private:
  uint64_t state_;
};

// One time in four any 32-bit number, else one from the list: the ends of the range, where adding
// or subtracting overflows, and sizes on either side of a limit, such as 15, 16 and 17 around the
// lines of a ZIP block.
int32_t InterestingInt(Random* r) {
  const int32_t values[] = {0,     1,      -1,      2,       15,      16,          17,
                            255,   256,    65535,   1 << 20, 16383,   7999999,     INT_MAX,
                            INT_MIN, INT_MAX - 1, INT_MIN + 1, -16,   1 << 30,     -(1 << 30)};
  return r->Below(4) == 0 ? int32_t(r->Next()) : values[r->Below(sizeof values / 4)];
}

// The place of the 4 bytes after `text` in `bytes`, or npos.
size_t After(const std::string& bytes, const std::string& text) {
  // Takes the first match anywhere in the bytes. The place returned may be the very end of them,
  // so callers check for room before they write.
  size_t at = bytes.find(text);
  return at == std::string::npos ? at : at + text.size();
}

struct Base {
  std::string bytes;
  // An empty blockAt turns the mutations of offsets and block leaders into no change.
  ExrBytes layout;  // where its fields are (empty for the host's own file)
};

// Thirteen files to start from: three compressions by two line orders by two types of extra
// channel make twelve, and the host's own writer adds one.
std::vector<Base> Bases(const std::string& folder) {
  std::vector<Base> bases;
  auto layout = [](uint8_t compression, uint8_t order, int32_t extraType) {
    ExrBytesLayout l;
    l.width = 6;
    // 35 lines make ZIP blocks of 16, 16 and 3, so the last is short.
    l.height = 35;
    l.compression = compression;
    l.lineOrder = order;
    for (const char* c : {"A", "B", "G", "R"})
      l.channels.push_back({std::string("CryptoObject00.") + c, kExrFloat});
    l.channels.push_back({"Z", extraType});
    l.attributes = {{"cryptomatte/3ae39a5/name", "string", "CryptoObject"},
                    {"cryptomatte/3ae39a5/hash", "string", "MurmurHash3_32"},
                    {"cryptomatte/3ae39a5/conversion", "string", "uint32_to_float32"},
                    {"cryptomatte/3ae39a5/manifest", "string",
                     R"({"ball":"645d3bc4","box":"0a4a777b"})"}};
    // Ids alternate from pixel to pixel. Coverage and the extra channel go through the nine
    // eighths from 0 to 1: pixel (1, 2) gives 7 % 9 = 7, so 7/8.
    l.value = [](size_t c, int x, int y) -> uint32_t {
      const uint32_t ids[] = {0x645d3bc4, 0x0a4a777b};
      if (c == 3 || c == 1) return ids[(x + y + c) % 2];
      float f = float((x * 5 + y) % 9) / 8.0f;
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    };
    return l;
  };
  for (uint8_t compression : {kExrZip, kExrNone, kExrZips})
    for (uint8_t order : {0, 1})
      for (int32_t extra : {kExrUint, kExrHalf}) {
        ExrBytes e = MakeExrBytes(layout(compression, order, extra));
        // The places are kept beside the bytes, so that Mutate can aim at the offset table and the
        // blocks.
        bases.push_back({e.bytes, e});
      }

  // The host's own writer, with three layers.
  ExrLayout own;
  own.width = 7;
  own.height = 33;
  for (const char* layer : {"CryptoObject00.", "CryptoObject01.", "CryptoObject02."})
    for (const char* c : {"R", "G", "B", "A"})
      own.channels.push_back({std::string(layer) + c, ExrPixel::kFloat, [c](int y, float* row) {
                                // The pointer c is captured by value and points to a string
                                // literal, so it is still good when the writer calls this after
                                // the loop. Coverage runs from 0 to 38/40.
                                for (int x = 0; x < 7; ++x)
                                  row[x] = (*c == 'R' || *c == 'B') ? FloatOfBits(0x645d3bc4)
                                                                     : float(x + y) / 40.0f;
                              }});
  own.channels.push_back({"R", ExrPixel::kHalf, [](int, float* row) {
                            for (int x = 0; x < 7; ++x) row[x] = 0.5f;
                          }});
  own.attributes = {ExrString("cryptomatte/3ae39a5/name", "CryptoObject"),
                    ExrString("cryptomatte/3ae39a5/manifest", R"({"ball":"645d3bc4"})")};
  std::string path = JoinPath(folder, "own.exr");
  Failure failure;
  // A failure here does not stop the function, but the main loop checks HasFailure and ends after
  // its first file.
  EXPECT_TRUE(WriteExrFile(path, own, &failure)) << failure.message;
  bases.push_back({ReadBytes(path), ExrBytes()});
  return bases;
}

// Changes `s` in one way, said in *what.
void Mutate(std::string* s, const ExrBytes& places, Random* r, std::string* what) {
  // Writes only where 4 bytes still fit, as an earlier mutation may have cut the file. The npos
  // test must come first: npos + 4 wraps to 3 and would pass the size check.
  auto putInt = [&](size_t at, int32_t v) {
    if (at != std::string::npos && at + 4 <= s->size()) PutInt(s, at, v);
  };
  // Eleven kinds, equally likely; the default branch is the eleventh.
  switch (r->Below(11)) {
    case 0: {
      size_t size = r->Below(s->size());
      *what += "cut to " + std::to_string(size) + " bytes; ";
      s->resize(size);
      break;
    }
    case 1:
      for (size_t n = 1 + r->Below(8); n-- > 0;) {
        size_t at = r->Below(s->size());
        (*s)[at] = char(r->Next());
        *what += "byte " + std::to_string(at) + " changed; ";
      }
      break;
    case 2: {
      // The length is given because the text contains zero bytes, at which a plain string would
      // end: 10 + 1 + 5 + 1 = 17.
      size_t at = After(*s, std::string("dataWindow\0box2i\0", 17));
      // Steps over the attribute's 4-byte size, then picks one of the four window numbers. A
      // missing attribute stays npos, which putInt ignores.
      if (at != std::string::npos) at += 4 + 4 * r->Below(4);
      int32_t v = InterestingInt(r);
      putInt(at, v);
      *what += "a data window field " + std::to_string(v) + "; ";
      break;
    }
    case 3: {
      size_t at = After(*s, std::string("compression\0compression\0", 24));
      // The value byte follows the 4-byte size. 0 to 13 takes in the compressions used here as
      // well as others.
      if (at != std::string::npos && at + 4 < s->size()) (*s)[at + 4] = char(r->Below(14));
      *what += "compression changed; ";
      break;
    }
    case 4: {
      size_t at = After(*s, std::string("lineOrder\0lineOrder\0", 20));
      // 0 to 2 are the line orders the format defines; 3 is none of them.
      if (at != std::string::npos && at + 4 < s->size()) (*s)[at + 4] = char(r->Below(4));
      *what += "line order changed; ";
      break;
    }
    case 5: {
      const char* names[] = {"CryptoObject00.R", "CryptoObject00.G", "Z", "R"};
      // The first text with this ending counts, so "R" can land on CryptoObject00.R.
      size_t at = After(*s, std::string(names[r->Below(4)]) + '\0');
      size_t field = r->Below(4);  // type, linear and reserved, x sampling, y sampling
      if (at != std::string::npos) at += 4 * field;
      // Types 0 to 2 are uint, half and float, and 3 and 4 are no type. The other fields take edge
      // values, among them a sampling of 0 or below.
      int32_t v = field == 0 ? int32_t(r->Below(5)) : InterestingInt(r);
      putInt(at, v);
      *what += "channel field " + std::to_string(field) + " " + std::to_string(v) + "; ";
      break;
    }
    case 6: {
      if (places.blockAt.empty()) {
        *what += "nothing; ";
        break;
      }
      size_t block = r->Below(places.blockAt.size());
      // No offset, the offset of a block picked at random (perhaps its own), the end of the file,
      // its last byte, one byte past the block's start, and any number at all.
      const uint64_t choices[] = {0, places.blockAt[r->Below(places.blockAt.size())],
                                  uint64_t(s->size()), uint64_t(s->size()) - 1,
                                  places.blockAt[block] + 1, r->Next()};
      uint64_t v = choices[r->Below(6)];
      // The entry may lie beyond the end if an earlier mutation cut the file.
      if (places.offsetsAt + block * 8 + 8 <= s->size())
        PutU64(s, places.offsetsAt + block * 8, v);
      *what += "offset of block " + std::to_string(block) + " " + std::to_string(v) + "; ";
      break;
    }
    case 7: {
      if (places.blockAt.empty()) {
        *what += "nothing; ";
        break;
      }
      size_t block = r->Below(places.blockAt.size());
      int32_t v = InterestingInt(r);
      // The leader is two 4-byte numbers, the block's first line and the size of its data; one of
      // them is replaced.
      putInt(places.blockAt[block] + 4 * r->Below(2), v);
      *what += "leader of block " + std::to_string(block) + " " + std::to_string(v) + "; ";
      break;
    }
    case 8: {
      const char* attributes[] = {"manifest\0string\0", "name\0string\0", "channels\0chlist\0",
                                  "dataWindow\0box2i\0"};
      // The lengths of the texts above, zero bytes counted. The size follows the type name at
      // once, so nothing is stepped over here.
      const size_t sizes[] = {16, 12, 16, 17};
      size_t pick = r->Below(4);
      size_t at = After(*s, std::string(attributes[pick], sizes[pick]));
      int32_t v = InterestingInt(r);
      putInt(at, v);
      *what += "attribute size " + std::to_string(v) + "; ";
      break;
    }
    case 9: {
      size_t at = s->find("645d3bc4");
      // The id may already be changed by an earlier mutation of the same file; the start of the
      // manifest then stands in.
      if (at == std::string::npos) at = s->find("{\"ball");
      // Characters that a lenient number reader accepts, digits and letters in and out of the hex
      // range, and JSON's own punctuation.
      const char replacements[] = " +-xX0aAgG\"{}:,\\";
      if (at != std::string::npos)
        (*s)[at + r->Below(8)] = replacements[r->Below(sizeof replacements - 1)];
      *what += "manifest text changed; ";
      break;
    }
    default: {
      // Attributes inserted before the end of the header, past any cap a reader may have.
      size_t at = After(*s, std::string("screenWindowWidth\0float\0", 24));
      // The 8 bytes are the attribute's size and its float value; the new attributes go in after
      // them.
      if (at == std::string::npos || at + 8 > s->size()) break;
      std::string extra;
      // 100 to 299 int attributes of value 0, each a name, the type, a size of 4 and four zero
      // bytes.
      for (size_t i = 0, n = 100 + r->Below(200); i < n; ++i)
        extra += "x" + std::to_string(i) + std::string("\0int\0\x04\0\0\0\0\0\0\0", 13);
      // All that follows moves back by the length of the new text, while `places` keeps the old
      // positions for any later mutation of this file.
      s->insert(at + 8, extra);
      *what += "attributes added (offsets now wrong); ";
      break;
    }
  }
}

TEST(MatteFuzzTest, MutatedFilesAreReadOrRefused) {
  const char* mode = std::getenv("ORVANTI_LONG");
  // An unset variable, an empty one and "0" all give the short run.
  const int files = mode && *mode && std::string(mode) != "0" ? 12000 : 300;
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  std::vector<Base> bases = Bases(scratch.Path());
  std::string path = JoinPath(scratch.Path(), "mutated.exr");
  // Every other file decodes its blocks on helper threads too, as host matte does.
  TaskQueue helpers(3);
  int read = 0, refused = 0;
  double slowest = 0;
  for (int i = 0; i < files; ++i) {
    // The seed depends on the file's number alone, so a file that fails can be made again without
    // those before it.
    Random r(0x5eed0000u + uint64_t(i));
    const Base& base = bases[r.Below(bases.size())];
    std::string bytes = base.bytes, what;
    // One to three mutations, each applied to the outcome of the one before.
    for (size_t n = 1 + r.Below(3); n-- > 0;) Mutate(&bytes, base.layout, &r, &what);
    WriteFile(path, bytes);
    SCOPED_TRACE("file " + std::to_string(i) + ": " + what);

    auto start = std::chrono::steady_clock::now();
    MatteFile file;
    Failure failure;
    std::vector<float> matte;
    bool ok = file.Open(path, &failure);
    // Asks for each name of each type as "type/name" until one is refused. A file that opens but
    // has a damaged block is refused here, not by Open.
    for (size_t t = 0; ok && t < file.Types().size(); ++t)
      for (const auto& name : file.Types()[t].manifest)
        if (ok && !file.Matte({file.Types()[t].name + "/" + name.first}, &matte, &failure,
                              i % 2 ? &helpers : nullptr))
          ok = false;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowest = std::max(slowest, seconds);
    EXPECT_LT(seconds, kMostSecondsAFile);
    if (ok) {
      ++read;
      // With no names in the first type there may have been no matte to read, so the size is
      // checked only when at least one was.
      if (!file.Types().empty() && !file.Types()[0].manifest.empty()) {
        EXPECT_EQ(size_t(file.Width()) * size_t(file.Height()), matte.size());
      }
    } else {
      ++refused;
      EXPECT_TRUE(failure.code == ExitCode::kInputWrong ||
                  failure.code == ExitCode::kCommandLineWrong)
          << int(failure.code) << ": " << failure.message;
      // Finding the path from position 0 only means that the message must begin with it.
      EXPECT_EQ(0u, failure.message.rfind(path, 0)) << failure.message;
    }
    // Stops at the first bad file, whose number and mutations the trace gives.
    if (HasFailure()) break;
  }
  PROCESS_MEMORY_COUNTERS memory = {};
  // The call needs the structure's size filled in beforehand.
  memory.cb = sizeof memory;
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory));
  ASSERT_GT(memory.PeakPagefileUsage, 0u);
  // The peak is the process's highest commit so far, so one look at the end covers all the files.
  EXPECT_LT(memory.PeakPagefileUsage, kMostBytes);
  std::printf("%d mutated files: %d read, %d refused; the slowest took %.3f s; peak memory %zu MB\n",
              files, read, refused, slowest, size_t(memory.PeakPagefileUsage >> 20));
  // Keeps the test from passing idly: with 300 files more than 30 must be refused, and at least
  // one must still be read, so the mutations neither miss nor ruin everything.
  EXPECT_GT(refused, files / 10);
  EXPECT_GT(read, 0);
}

}  // namespace
