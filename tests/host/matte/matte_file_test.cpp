// Mattes read back from EXR files made byte by byte, each with one feature or fault: the matte is
// the coverage the pixels were given, row for row, or the file is refused as bad input (exit 1)
// with the fault named, never a blank, shifted or upside-down matte.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "host/matte/exr_bytes.h"
#include "matte_file.h"
#include "matte_hash.h"

namespace {

// The ids as whole numbers. The pixels hold them bit for bit in R and B, and the manifest spells
// the same values in hex, so the three must agree or a name would find no pixel.
const uint32_t kBall = 0x645d3bc4, kBox = 0x0a4a777b;

// The coverage each pixel was given: the ball fades in down the even columns, the box covers
// the rest by halves and quarters.
float BallCoverage(int x, int y) { return x % 2 == 0 ? float(y + 1) / 64.0f : 0.0f; }
// Each coverage is a whole number of 64ths, which a float holds exactly, so the tests can compare
// with != and need no tolerance. The ball runs from 1/64 in row 0 to 40/64 in row 39, so a shifted
// or flipped row shows; the box is alike in every row and shows only columns and ranks.
float BoxCoverage(int x, int) { return x % 2 == 0 ? 0.25f : 0.5f; }

// The ball's id is pasted in as it stands, so a case can write a malformed one; the box's stays
// good.
std::string Manifest(const std::string& ballId) {
  return R"({"ball":")" + ballId + R"(","box":"0a4a777b"})";
}

// One CryptoObject layer (rank 0 in R and G, rank 1 in B and A), 5 by 40 pixels (three ZIP
// blocks, the last short), and `extra` channels of type `extraType` beside it.
ExrBytesLayout MatteLayout(const std::vector<std::string>& extra = {},
                           int32_t extraType = kExrFloat) {
  // With 16 lines to a ZIP block, the blocks hold rows 0 to 15, 16 to 31 and 32 to 39.
  ExrBytesLayout l;
  l.width = 5;
  l.height = 40;
  // The order fixes the channel numbers that the value function below switches on: A is 0, B 1, G
  // 2 and R 3. Extra channels follow from 4 on.
  for (const char* c : {"A", "B", "G", "R"})
    l.channels.push_back({std::string("CryptoObject00.") + c, kExrFloat});
  for (const std::string& name : extra) l.channels.push_back({name, extraType});
  l.attributes = {{"cryptomatte/3ae39a5/name", "string", "CryptoObject"},
                  {"cryptomatte/3ae39a5/hash", "string", "MurmurHash3_32"},
                  {"cryptomatte/3ae39a5/manifest", "string", Manifest("645d3bc4")}};
  // Even columns hold the ball at rank 0 and the box at rank 1; odd columns hold the box alone at
  // rank 0. Pixel (2, 9) gets kBall with 10/64 and kBox with 0.25, and pixel (3, 9) gets kBox with
  // 0.5 and an empty rank 1. A reader that looks at one rank only therefore loses half the box.
  l.value = [](size_t c, int x, int y) -> uint32_t {
    bool even = x % 2 == 0;
    switch (c) {
      case 3: return even ? kBall : kBox;                                          // R
      case 2: return BitsOfFloat(even ? BallCoverage(x, y) : BoxCoverage(x, y));  // G
      case 1: return even ? kBox : 0;                                              // B
      case 0: return BitsOfFloat(even ? BoxCoverage(x, y) : 0.0f);                // A
      // Channels beside the matte get a pattern that is neither an id nor a coverage used here, so
      // reading one in place of a matte channel gives wrong pixels.
      default: return 0xdeadbeef + uint32_t(x * 7 + y);
    }
  };
  return l;
}

// The file is held as a function, so its bytes are built only when the loop reaches the case.
struct Case {
  std::string what;
  std::function<std::string()> file;
  std::string name;      // the matte asked for
  int exitCode;          // 0: the matte is the coverage given
  // An empty part is found in any message, so such a case checks only the exit code and that the
  // path is named.
  std::string errPart;   // part of the message when refused
};

// Starts from a fresh MatteLayout each time, so no change carries over to another case.
ExrBytesLayout With(std::function<void(ExrBytesLayout*)> change) {
  ExrBytesLayout l = MatteLayout();
  change(&l);
  return l;
}

// Overwrites the four window numbers in the finished bytes. The blocks and the offset table still
// describe 5 by 40 pixels, so the header claims something the rest of the file does not hold. Both
// corners are inclusive: 0 to 39 is 40 rows.
std::string WithWindow(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
  ExrBytes e = MakeExrBytes(MatteLayout());
  for (int32_t v : {minX, minY, maxX, maxY}) {
    PutInt(&e.bytes, e.dataWindowAt, v);
    e.dataWindowAt += 4;
  }
  return e.bytes;
}

// Overwrites one 8-byte entry of the offset table; block 2's lies 16 bytes into it. The function
// is given the finished file, so it can answer with another block's place or one past the end.
std::string WithOffset(int block, std::function<uint64_t(const ExrBytes&)> offset) {
  ExrBytes e = MakeExrBytes(MatteLayout());
  PutU64(&e.bytes, e.offsetsAt + size_t(block) * 8, offset(e));
  return e.bytes;
}

// Index 2 is the manifest in MatteLayout's attribute list, so that order must stay.
std::string WithManifestId(const std::string& id) {
  return MakeExrBytes(With([&](ExrBytesLayout* l) { l->attributes[2].bytes = Manifest(id); }))
      .bytes;
}

TEST(MatteFileTest, ReadsTheCoverageGivenOrRefusesTheFile) {
  std::vector<Case> cases = {
      {"ZIP blocks of 16 lines", [] { return MakeExrBytes(MatteLayout()).bytes; }, "ball", 0,
       ""},
      {"the second name of a pixel",
       [] { return MakeExrBytes(MatteLayout()).bytes; }, "box", 0, ""},
      {"uncompressed lines",
       [] { return MakeExrBytes(With([](ExrBytesLayout* l) { l->compression = kExrNone; })).bytes; },
       "ball", 0, ""},
      {"ZIP lines one at a time",
       [] { return MakeExrBytes(With([](ExrBytesLayout* l) { l->compression = kExrZips; })).bytes; },
       "ball", 0, ""},
      {"blocks stored bottom first (decreasing y)",
       [] { return MakeExrBytes(With([](ExrBytesLayout* l) { l->lineOrder = 1; })).bytes; },
       "ball", 0, ""},
      {"a 32-bit unsigned int channel beside the mattes",
       [] { return MakeExrBytes(MatteLayout({"objectId"}, kExrUint)).bytes; }, "ball", 0, ""},
      {"half channels beside the mattes",
       [] { return MakeExrBytes(MatteLayout({"Z", "beauty.R"}, kExrHalf)).bytes; }, "box", 0,
       ""},
      {"a window that starts at (-7, -20)",
       [] {
         // Only the origin moves: columns run from -7 to -3 and rows from -20 to 19. The matte is
         // still expected to start at index 0 with the window's top left pixel.
         return MakeExrBytes(With([](ExrBytesLayout* l) { l->minX = -7, l->minY = -20; })).bytes;
       },
       "ball", 0, ""},
      {"200 attributes before the mattes' own",
       [] {
         return MakeExrBytes(With([](ExrBytesLayout* l) {
                  std::vector<ExrBytesAttribute> many;
                  for (int i = 0; i < 200; ++i)
                    many.push_back({"note" + std::to_string(1000 + i), "int", ExrIntBytes(i)});
                  // Put in front, so the reader must pass all 200 before it meets the cryptomatte
                  // ones.
                  l->attributes.insert(l->attributes.begin(), many.begin(), many.end());
                })).bytes;
       },
       "ball", 0, ""},
      {"a window at -2^31", [] { return WithWindow(INT_MIN, 0, INT_MIN + 4, 39); }, "ball", 1,
       "data window"},
      {"a window of 16384 by 16384 in a small file",
       [] { return WithWindow(0, 0, 16383, 16383); }, "ball", 1, ""},
      {"a window 8,000,000 wide", [] { return WithWindow(0, 0, 7999999, 39); }, "ball", 1, ""},
      {"a small file that claims 4000 by 4000 pixels",
       [] { return WithWindow(0, 0, 3999, 3999); }, "ball", 1, ""},
      {"a window 4,000,000 wide and one block high", [] { return WithWindow(0, 0, 3999999, 15); },
       "ball", 1, "block 0"},
      {"a type whose layers are missing",
       [] {
         return MakeExrBytes(With([](ExrBytesLayout* l) {
                  // Drops the 12 letters of "CryptoObject", so "CryptoObject00.R" becomes
                  // "Other00.R". The name attribute still says CryptoObject, which leaves that
                  // type with no channels.
                  for (ExrBytesChannel& c : l->channels) c.name = "Other" + c.name.substr(12);
                })).bytes;
       },
       "ball", 1, "none of its layers"},
      {"block 1 missing from the offset table",
       [] { return WithOffset(1, [](const ExrBytes&) { return 0; }); }, "ball", 1, "block 1"},
      {"block 1's offset that of block 0",
       [] { return WithOffset(1, [](const ExrBytes& e) { return e.blockAt[0]; }); }, "ball", 1,
       "block 1"},
      {"block 2's offset past the end",
       [] { return WithOffset(2, [](const ExrBytes& e) { return e.bytes.size() + 10; }); },
       "ball", 1, "block 2"},
      {"block 1 inflating to fewer bytes than its lines",
       [] {
         return MakeExrBytes(MatteLayout(), [](int block, const std::string& raw) {
                  // 80 bytes are one line: 5 pixels of 4 channels of 4 bytes. Block 1 is cut from
                  // 1280 to 1200 bytes before it is zipped, so the fault appears only once it is
                  // inflated.
                  return ExrZip(block == 1 ? raw.substr(0, raw.size() - 80) : raw);
                }).bytes;
       },
       "ball", 1, "block 1"},
      {"the file cut in the last block",
       [] {
         std::string bytes = MakeExrBytes(MatteLayout()).bytes;
         // The last 20 bytes belong to block 2, so the header, the offset table and the first two
         // blocks stay whole.
         return bytes.substr(0, bytes.size() - 20);
       },
       "ball", 1, "block 2"},
  };
  // The first five are 8 characters long, so a length check alone would pass them, and a number
  // reader such as strtoul takes a leading space, a sign, 0x and capitals. The last is one digit
  // short.
  for (const char* id : {" 45d3bc4", "+45d3bc4", "-45d3bc4", "0x45d3bc", "645D3BC4", "645d3bc"})
    cases.push_back({"a manifest id written as \"" + std::string(id) + "\"",
                     [id] { return WithManifestId(id); }, "ball", 1,
                     "not 8 lowercase hex digits"});

  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = JoinPath(scratch.Path(), "case.exr");
    WriteFile(path, c.file());
    // Made anew for each case, after the file is written, so its hold on the path ends before the
    // next case writes there.
    MatteFile file;
    Failure failure;
    std::vector<float> matte;
    // Matte is asked for only if Open succeeds, so the failure checked below comes from whichever
    // step refused first.
    bool done = file.Open(path, &failure) && file.Matte({c.name}, &matte, &failure);
    EXPECT_EQ(c.exitCode, done ? 0 : int(failure.code)) << failure.message;
    if (!done) {
      EXPECT_NE(std::string::npos, failure.message.find(path)) << failure.message;
      EXPECT_NE(std::string::npos, failure.message.find(c.errPart)) << failure.message;
      continue;
    }
    ASSERT_EQ(5, file.Width());
    ASSERT_EQ(40, file.Height());
    // Stops here on a wrong size, since the loops below index all 200 values.
    ASSERT_EQ(size_t(5 * 40), matte.size());
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 5; ++x) {
        float want = c.name == "ball" ? BallCoverage(x, y) : BoxCoverage(x, y);
        // Each wrong pixel is counted, but only the first three are printed; a flipped matte would
        // otherwise fill the log.
        if (matte[size_t(y) * 5 + x] != want && wrong++ < 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << matte[size_t(y) * 5 + x]
                        << ", expected " << want;
      }
    EXPECT_EQ(0, wrong);
  }
}

// Listing needs the header alone: a file whose blocks are all lost still lists its names, and
// only a matte of it fails.
TEST(MatteFileTest, ListsNamesFromTheHeaderAlone) {
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  ExrBytes e = MakeExrBytes(MatteLayout());
  std::string path = JoinPath(scratch.Path(), "lost.exr");
  // Keeps what comes before the offset table, so neither the table nor any block is left.
  WriteFile(path, e.bytes.substr(0, e.offsetsAt));
  MatteFile file;
  Failure failure;
  ASSERT_TRUE(file.Open(path, &failure)) << failure.message;
  ASSERT_EQ(1u, file.Types().size());
  EXPECT_EQ("CryptoObject", file.Types()[0].name);
  // Comparing whole maps also catches a name too many, and shows that the hex text was turned into
  // the numbers the pixels hold.
  EXPECT_EQ((std::map<std::string, uint32_t>{{"ball", kBall}, {"box", kBox}}),
            file.Types()[0].manifest);
  // One entry for the four channels: the layer's name is the part before the dot.
  EXPECT_EQ(std::vector<std::string>{"CryptoObject00"}, file.Types()[0].layers);
  std::vector<float> matte;
  EXPECT_FALSE(file.Matte({"ball"}, &matte, &failure));
  EXPECT_EQ(ExitCode::kInputWrong, failure.code) << failure.message;
}

}  // namespace
