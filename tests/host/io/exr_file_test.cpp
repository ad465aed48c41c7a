// The host's own EXR writer, its files read back by tinyexr (another implementation) and, in
// read_exr_pattern.py, by OpenImageIO: values of every block, half rounding, ids kept to the bit,
// attributes, and a failed write that leaves no file.
#include "exr_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "exr_channels.h"
#include "host_paths.h"
#include "process_threads.h"
#include "task_queue.h"
#include "temp_folder.h"
#include "within_seconds.h"

namespace {

// The pattern that read_exr_pattern.py computes too: a slope in half floats, negative on part
// of the picture, and pseudo-random bits kept to a float's finite range.
constexpr int kWidth = 37, kHeight = 50;  // 50 lines: three full blocks and a short one

float Slope(int x, int y) { return (x * 37 + y * 1001) * 0.001f - 3.0f; }

float Bits(int x, int y) {
  uint32_t bits = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  uint32_t exponent = (bits >> 23) & 0xFF;
  if (exponent == 0 || exponent == 255) bits ^= 1u << 23;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

ExrLayout Pattern(bool withSlope) {
  ExrLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.channels.push_back({"bits", ExrPixel::kFloat, [](int y, float* row) {
                               for (int x = 0; x < kWidth; ++x) row[x] = Bits(x, y);
                             }});
  if (withSlope)
    layout.channels.push_back({"slope.Y", ExrPixel::kHalf, [](int y, float* row) {
                                 for (int x = 0; x < kWidth; ++x) row[x] = Slope(x, y);
                               }});
  layout.attributes.push_back(ExrString("note", "gr\xc3\xbcn \xe7\xb7\x91"));
  layout.attributes.push_back(ExrInt("frame", -7));
  return layout;
}

float HalfToFloat(uint16_t h) {
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                    : exponent == 31
                        ? (mantissa ? std::numeric_limits<float>::quiet_NaN()
                                    : std::numeric_limits<float>::infinity())
                        : std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
  return (h & 0x8000) ? -magnitude : magnitude;
}

// The writer's defaults, its blocks also made on `helpers`.
ExrWriting Helped(TaskQueue* helpers, std::shared_ptr<ExrScratch> scratch = nullptr) {
  ExrWriting writing;
  writing.helpers = helpers;
  writing.scratch = std::move(scratch);
  return writing;
}

uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(ExrFileTest, HalfFloatsRoundToNearestEven) {
  struct Case {
    float value;
    uint16_t bits;
  } cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1.0f, 0x3C00},
      {-2.5f, 0xC100},
      {1.0f + std::ldexp(1.0f, -11), 0x3C00},      // halfway, down to even
      {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},  // halfway, up to even
      {1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20), 0x3C01},
      {65504.0f, 0x7BFF},
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},  // halfway to the next power: infinity
      {1e10f, 0x7C00},
      {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
      {std::ldexp(1.0f, -24), 0x0001},  // smallest subnormal
      {std::ldexp(1.0f, -25), 0x0000},  // halfway to it, down to even
      {std::ldexp(1.5f, -25), 0x0001},
      {std::ldexp(3.0f, -24), 0x0003},
      {std::ldexp(1023.5f, -24), 0x0400},  // the largest subnormal rounds up into the normals
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bits, HalfBits(c.value)) << "value " << c.value;
  uint16_t nan = HalfBits(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(0x7C00, nan & 0x7C00);
  EXPECT_NE(0, nan & 0x3FF) << "a NaN stays a NaN";
  // Every half float converts back to itself.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) continue;
    ASSERT_EQ(h, HalfBits(HalfToFloat(static_cast<uint16_t>(h)))) << std::hex << h;
  }
}

// Every compression the writer offers, at levels apart.
const struct {
  const char* what;
  ExrCompression compression;
  int level;
  int fileCode;  // the header's compression, as readers know it
} kCompressions[] = {
    {"zip", ExrCompression::kZip, 1, TINYEXR_COMPRESSIONTYPE_ZIP},
    {"zip level 9", ExrCompression::kZip, 9, TINYEXR_COMPRESSIONTYPE_ZIP},
    {"zips", ExrCompression::kZips, 1, TINYEXR_COMPRESSIONTYPE_ZIPS},
    {"zips level 6", ExrCompression::kZips, 6, TINYEXR_COMPRESSIONTYPE_ZIPS},
    {"none", ExrCompression::kNone, 1, TINYEXR_COMPRESSIONTYPE_NONE},
};

TEST(ExrFileTest, AnotherReaderSeesEveryValue) {
  for (const auto& c : kCompressions)
  for (bool withSlope : {true, false}) {  // random bits alone do not compress: blocks stored raw
    SCOPED_TRACE(std::string(c.what) + (withSlope ? ", slope and bits" : ", bits"));
    TempFolder folder;
    ASSERT_TRUE(folder.Created());
    std::string path = JoinPath(folder.Path(), "pattern.exr");
    Failure failure;
    ExrWriting writing;
    writing.compression = c.compression;
    writing.zlibLevel = c.level;
    ASSERT_TRUE(WriteExrFile(path, Pattern(withSlope), &failure, writing)) << failure.message;
    EXRVersion version;
    EXRHeader header;
    InitEXRHeader(&header);
    const char* err = nullptr;
    ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRVersionFromFile(&version, path.c_str()));
    ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRHeaderFromFile(&header, &version, path.c_str(), &err));
    EXPECT_EQ(c.fileCode, header.compression_type);
    FreeEXRHeader(&header);
    auto channels = ReadExrChannels(path);
    ASSERT_EQ(withSlope ? 2u : 1u, channels.size());
    const std::vector<float>& bits = channels["bits"];
    ASSERT_EQ(size_t(kWidth) * kHeight, bits.size());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        size_t i = size_t(y) * kWidth + x;
        ASSERT_EQ(BitsOf(Bits(x, y)), BitsOf(bits[i])) << "bits at " << x << ", " << y;
        if (withSlope) {
          ASSERT_EQ(HalfToFloat(HalfBits(Slope(x, y))), channels["slope.Y"][i])
              << "slope at " << x << ", " << y;
        }
      }
    }
  }
}

// A block whose bytes deflate to more than the room deflate starts with (64 KB), and to less
// than they are: deflated in several goes, it reads back whole.
TEST(ExrFileTest, ABlockThatDeflatesPastItsFirstRoomReadsBackWhole) {
  constexpr int kWide = 4096, kLines = 32;  // two blocks of 256 KB
  auto grain = [](int x, int y) {  // 1 to 2, with twelve pseudo-random low bits
    uint32_t h = static_cast<uint32_t>(y * kWide + x);
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    uint32_t bits = 0x3F800000u | ((h ^ (h >> 16)) >> 20);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  ExrLayout layout;
  layout.width = kWide;
  layout.height = kLines;
  layout.channels.push_back({"grain", ExrPixel::kFloat, [&](int y, float* row) {
                               for (int x = 0; x < kWide; ++x) row[x] = grain(x, y);
                             }});
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "grain.exr");
  Failure failure;
  ASSERT_TRUE(WriteExrFile(path, layout, &failure)) << failure.message;
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  size_t raw = size_t(kWide) * kLines * 4;
  EXPECT_GT(data.nFileSizeLow, 2 * 64 * 1024u) << "the blocks deflated within their first room";
  // Each block deflates to about 63% of its bytes: one stored as it is would pass 3/4.
  EXPECT_LT(data.nFileSizeLow, raw * 3 / 4) << "a block was stored as it is";
  std::vector<float> read = ReadExrChannels(path)["grain"];
  ASSERT_EQ(size_t(kWide) * kLines, read.size());
  for (int y = 0; y < kLines; ++y)
    for (int x = 0; x < kWide; ++x)
      ASSERT_EQ(BitsOf(grain(x, y)), BitsOf(read[size_t(y) * kWide + x])) << x << ", " << y;
}

// The files for read_exr_pattern.py, which checks them with OpenImageIO, one a compression.
TEST(ExrFileTest, WritesThePatternForOpenImageIo) {
  const struct {
    const char* name;
    ExrCompression compression;
  } files[] = {{"zip", ExrCompression::kZip},
               {"zips", ExrCompression::kZips},
               {"none", ExrCompression::kNone}};
  for (const auto& f : files) {
    Failure failure;
    ExrWriting writing;
    writing.compression = f.compression;
    ASSERT_TRUE(WriteExrFile("../test-output/exr_pattern_" + std::string(f.name) + ".exr",
                             Pattern(true), &failure, writing))
        << failure.message;
  }
}

// Fails the n-th call, counting from 0.
class FailingOutput : public ExrOutput {
 public:
  explicit FailingOutput(int failAt) : failAt_(failAt) {}
  bool Append(const void*, size_t) override { return calls_++ != failAt_; }
  bool Overwrite(uint64_t, const void*, size_t) override { return calls_++ != failAt_; }
  int Calls() const { return calls_; }

 private:
  int failAt_, calls_ = 0;
};

TEST(ExrFileTest, AFailedOutputCallFailsTheWrite) {
  for (int threads : {0, 3}) {
    TaskQueue helpers(threads);
    FailingOutput none(-1);
    ASSERT_TRUE(WriteExr(Pattern(true), &none, Helped(&helpers)));
    for (int n = 0; n < none.Calls(); ++n) {
      FailingOutput output(n);
      EXPECT_FALSE(WriteExr(Pattern(true), &output, Helped(&helpers))) << "call " << n << " failed";
      EXPECT_EQ(n + 1, output.Calls()) << "nothing is written after a failed call";
    }
  }
}

// Throws at the n-th call, counting from 0, as an output that runs out of memory does.
class ThrowingOutput : public ExrOutput {
 public:
  explicit ThrowingOutput(int throwAt) : throwAt_(throwAt) {}
  bool Append(const void*, size_t) override { return Call(); }
  bool Overwrite(uint64_t, const void*, size_t) override { return Call(); }

 private:
  bool Call() {
    if (calls_++ == throwAt_) throw std::bad_alloc();
    return true;
  }
  int throwAt_, calls_ = 0;
};

// Helpers wait for the writing thread while the blocks ahead are full: when it leaves by an
// exception they must be let go, or the queue's threads wait for ever and its destructor with
// them.
TEST(ExrFileTest, AWriteThatThrowsLetsItsHelpersGo) {
  ExrLayout tall = Pattern(true);
  tall.height = 16 * 20 + 3;
  FailingOutput none(-1);
  ASSERT_TRUE(WriteExr(tall, &none));
  for (int n = 0; n < none.Calls(); ++n) {
    WithinSeconds(60, "the write throwing at output call " + std::to_string(n), [&] {
      TaskQueue helpers(3);
      ThrowingOutput output(n);
      EXPECT_THROW(WriteExr(tall, &output, Helped(&helpers)), std::bad_alloc) << "call " << n;
    });
  }
}

// Keeps every byte, overwrites included.
class MemoryOutput : public ExrOutput {
 public:
  bool Append(const void* bytes, size_t size) override {
    bytes_.append(static_cast<const char*>(bytes), size);
    return true;
  }
  bool Overwrite(uint64_t offset, const void* bytes, size_t size) override {
    bytes_.replace(offset, size, static_cast<const char*>(bytes), size);
    return true;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Blocks compressed by helpers too, more of them than are kept ahead of the one written, make
// the file that one thread makes, byte for byte.
TEST(ExrFileTest, ManyThreadsWriteTheBytesThatOneWrites) {
  ExrLayout tall = Pattern(true);
  tall.height = 16 * 20 + 3;  // 21 blocks of 16 lines, 323 of one
  for (const auto& c : kCompressions) {
    ExrWriting writing;
    writing.compression = c.compression;
    writing.zlibLevel = c.level;
    MemoryOutput one;
    ASSERT_TRUE(WriteExr(tall, &one, writing));
    // A scratch kept from a file of another level deflates at this file's.
    std::shared_ptr<ExrScratch> scratch = MakeExrScratch();
    ExrWriting other = writing;
    other.zlibLevel = 10 - c.level;
    for (int threads : {1, 3, 16}) {
      TaskQueue helpers(threads);
      MemoryOutput before, many;
      other.helpers = &helpers;
      other.scratch = scratch;
      ASSERT_TRUE(WriteExr(tall, &before, other));
      ExrWriting helped = writing;
      helped.helpers = &helpers;
      helped.scratch = scratch;
      ASSERT_TRUE(WriteExr(tall, &many, helped));
      EXPECT_TRUE(one.Bytes() == many.Bytes()) << c.what << ", " << threads << " helpers";
    }
  }
}

// The writer lets the queue it was lent be: it calls back once the blocks' helpers are posted,
// and an owner whose last work the file is may close the queue there. The bytes are the same
// either way, a closed queue's threads end before it goes, and one left open takes more work.
TEST(ExrFileTest, AQueueIsClosedByItsOwnerOnceTheBlocksHelpersArePosted) {
  ExrLayout tall = Pattern(true);
  tall.height = 16 * 20 + 3;
  MemoryOutput one;
  ASSERT_TRUE(WriteExr(tall, &one));
  int before = SettledThreadsOfThisProcess();
  for (bool close : {false, true}) {
    for (int threads : {3, 16}) {
      SCOPED_TRACE(std::to_string(threads) + (close ? " helpers, closed" : " helpers, open"));
      TaskQueue helpers(threads);
      helpers.Start();
      int calls = 0;
      ExrWriting writing = Helped(&helpers);
      writing.helpersPosted = [&] {
        ++calls;
        if (close) helpers.Close();
      };
      MemoryOutput last;
      ASSERT_TRUE(WriteExr(tall, &last, writing));
      EXPECT_EQ(1, calls);
      EXPECT_TRUE(one.Bytes() == last.Bytes());
      if (close) {
        EXPECT_EQ(before, WaitForThreadsOfThisProcess(before)) << "threads left after the file";
      } else {
        HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        helpers.Post([ran] { SetEvent(ran); });
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran, 30000)) << "the queue was closed";
        CloseHandle(ran);
      }
    }
  }
}

// A picture of no channels has blocks of no bytes: each is stored as it is, empty.
TEST(ExrFileTest, APictureOfNoChannelsIsWrittenWhole) {
  ExrLayout layout;
  layout.width = 5;
  layout.height = 20;  // two blocks
  MemoryOutput out;
  ASSERT_TRUE(WriteExr(layout, &out));
  const std::string& bytes = out.Bytes();
  ASSERT_GT(bytes.size(), 2 * (8 + 8u));
  // The last two blocks: their first lines, 0 and 16, and sizes of 0.
  std::string blocks = bytes.substr(bytes.size() - 16);
  EXPECT_EQ(std::string("\0\0\0\0\0\0\0\0\x10\0\0\0\0\0\0\0", 16), blocks);
}

// Scratch kept from file to file, by threads that made the blocks of a wider file and of a
// narrower one before, makes the bytes that fresh scratch makes.
TEST(ExrFileTest, ScratchKeptFromFileToFileMakesTheSameBytes) {
  ExrLayout tall = Pattern(true);
  tall.height = 16 * 20 + 3;
  ExrLayout wide;
  wide.width = 3 * kWidth;
  wide.height = 40;
  wide.channels.push_back({"bits", ExrPixel::kFloat, [](int y, float* row) {
                             for (int x = 0; x < 3 * kWidth; ++x) row[x] = Bits(x % kWidth, y);
                           }});
  ExrLayout narrow = Pattern(false);
  MemoryOutput fresh;
  ASSERT_TRUE(WriteExr(tall, &fresh));
  for (int threads : {0, 3}) {
    TaskQueue helpers(threads);
    std::shared_ptr<ExrScratch> scratch = MakeExrScratch();
    for (const ExrLayout* before : {&wide, &narrow}) {
      MemoryOutput first, again;
      ASSERT_TRUE(WriteExr(*before, &first, Helped(&helpers, scratch)));
      ASSERT_TRUE(WriteExr(tall, &again, Helped(&helpers, scratch)));
      EXPECT_TRUE(fresh.Bytes() == again.Bytes())
          << threads << " helpers, after a file " << before->width << " pixels wide with "
          << before->channels.size() << " channels";
    }
  }
}

TEST(ExrFileTest, AFileThatCannotBeWrittenIsNamedAndNotLeftHalfWritten) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(JoinPath(folder.Path(), "missing"), "pattern.exr");
  Failure failure;
  EXPECT_FALSE(WriteExrFile(path, Pattern(true), &failure));
  EXPECT_EQ(ExitCode::kEnvironmentFailed, failure.code);
  EXPECT_NE(std::string::npos, failure.message.find(path)) << failure.message;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

}  // namespace
