// An OpenEXR writer of our own: one scanline part, its blocks compressed as ExrWriting says (ZIP
// blocks of 16 lines by default), written one block at a time, so that a frame goes to disk
// without a second copy of it in memory. Channels
// are half or 32-bit floats (ids need all 32 bits); the header carries string and int attributes.
//
// The file appears whole or not at all (OutputFile). The table of block offsets precedes
// the blocks, so it is written once as zeros and once more, in place, when the blocks are known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exit_code.h"

class TaskQueue;
class ExrScratch;

enum class ExrPixel { kHalf, kFloat };

struct ExrChannel {
  std::string name;
  ExrPixel type;
  // Fills row[0..width) with the channel's values on line y.
  std::function<void(int y, float* row)> line;
};

struct ExrAttribute {
  std::string name;
  std::string type;   // "string" or "int"
  std::string bytes;  // the value as the file holds it
};

ExrAttribute ExrString(const std::string& name, const std::string& value);
ExrAttribute ExrInt(const std::string& name, int32_t value);

struct ExrLayout {
  int width = 0, height = 0;
  std::vector<ExrChannel> channels;  // any order: the file holds them sorted by name
  std::vector<ExrAttribute> attributes;
};

// Where the bytes go: appended in order, and written again at an offset already appended.
class ExrOutput {
 public:
  virtual ~ExrOutput() = default;
  virtual bool Append(const void* bytes, size_t size) = 0;
  virtual bool Overwrite(uint64_t offset, const void* bytes, size_t size) = 0;
};

// What making blocks needs (a zlib stream and a block's buffers), kept for the next file by a
// writer of many: a new stream costs a quarter megabyte of tables, their page faults and their
// clearing, for every thread that helps with every file. It keeps one for each thread that made
// blocks at the same time, and is shared with them, so that it goes with the last.
std::shared_ptr<ExrScratch> MakeExrScratch();

// The format's compressions that the writer makes. ZIP deflates blocks of 16 lines, ZIPS blocks
// of one line (a little larger, for readers that want a line at a time), NONE stores them.
enum class ExrCompression { kNone = 0, kZips = 2, kZip = 3 };

// How a file is compressed and on which threads.
struct ExrWriting {
  ExrCompression compression = ExrCompression::kZip;
  // zlib's, 1 (fastest) to 9 (smallest). The default, the fastest, because ids and coverage
  // repeat and deflate well anyway; what the others cost is in docs/scene-format.md.
  int zlibLevel = 1;
  // A queue with threads of its own: blocks are also made there (the channels' line functions
  // are then called from those threads too), the bytes the same.
  TaskQueue* helpers = nullptr;
  // Kept from file to file by a writer of many; without, each thread that makes blocks makes
  // its own.
  std::shared_ptr<ExrScratch> scratch;
  // Called once the blocks' helpers are posted: an owner whose last work for the queue this
  // file is may close it then, so that its threads end while the last blocks are made and
  // written (TaskQueue::Close). The writer itself never closes a queue it was lent.
  std::function<void()> helpersPosted;
};

// The file to `output`; false as soon as an output call fails.
bool WriteExr(const ExrLayout& layout, ExrOutput* output, const ExrWriting& writing = {});

// The file to `path`; false with *failure naming the file when it cannot be written.
[[nodiscard]] bool WriteExrFile(const std::string& path, const ExrLayout& layout, Failure* failure,
                                const ExrWriting& writing = {});

// "none", "zip", "zips" as the option --exr-compression takes them; false for any other.
bool ParseExrCompression(const std::string& name, ExrCompression* compression);

// The nearest half float to `value` (ties to even), as its bits.
uint16_t HalfBits(float value);
