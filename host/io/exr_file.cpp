#include "exr_file.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "left_as_allocated.h"
#include "output_file.h"
#include "sync.h"
#include "task_queue.h"

namespace {

constexpr int kMostHelpers = 14;
constexpr size_t kFirstRoom = 64 * 1024;  // for a block deflated: a demo frame's take 15 KB

// A block's bytes grow as deflate needs them, up to its bound, and shrink to what it made, block
// after block: growing them value-initialised would clear megabytes that deflate then writes over
// (most of the cost of a file's first blocks). Every byte is written before it is read.
using BlockBytes = std::vector<unsigned char, LeftAsAllocated<unsigned char>>;

class Bytes {
 public:
  void Raw(const void* p, size_t n) { text_.append(static_cast<const char*>(p), n); }
  void Int(int32_t v) { Little(static_cast<uint32_t>(v), 4); }
  void Float(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Little(bits, 4);
  }
  void Text(const std::string& s) { text_.append(s.c_str(), s.size() + 1); }
  void Attribute(const std::string& name, const std::string& type, const std::string& value) {
    Text(name);
    Text(type);
    Int(static_cast<int32_t>(value.size()));
    text_ += value;
  }
  const std::string& Str() const { return text_; }

 private:
  void Little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) text_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string text_;
};

std::string Box(int width, int height) {
  Bytes b;
  b.Int(0);
  b.Int(0);
  b.Int(width - 1);
  b.Int(height - 1);
  return b.Str();
}

// What a file's blocks are: the lines each holds, as its compression has them, and how they are
// compressed.
struct BlockFormat {
  ExrCompression compression = ExrCompression::kZip;
  int lines = 16;
  int zlibLevel = 1;
  bool Deflated() const { return compression != ExrCompression::kNone; }
};

BlockFormat FormatOf(const ExrWriting& writing) {
  BlockFormat format;
  format.compression = writing.compression;
  format.lines = writing.compression == ExrCompression::kZip ? 16 : 1;
  format.zlibLevel = std::min(std::max(writing.zlibLevel, 1), 9);
  return format;
}

std::string Header(const ExrLayout& layout, const std::vector<const ExrChannel*>& channels,
                   const BlockFormat& format) {
  bool longNames = false;
  Bytes list;
  for (const ExrChannel* c : channels) {
    longNames |= c->name.size() > 31;
    list.Text(c->name);
    list.Int(c->type == ExrPixel::kHalf ? 1 : 2);
    list.Int(0);  // pLinear and three reserved bytes
    list.Int(1);  // x sampling
    list.Int(1);  // y sampling
  }
  list.Raw("", 1);

  Bytes b;
  b.Raw("\x76\x2f\x31\x01", 4);
  for (const ExrAttribute& a : layout.attributes) longNames |= a.name.size() > 31;
  b.Int(2 | (longNames ? 0x400 : 0));
  b.Attribute("channels", "chlist", list.Str());
  b.Attribute("compression", "compression",
              std::string(1, static_cast<char>(static_cast<int>(format.compression))));
  b.Attribute("dataWindow", "box2i", Box(layout.width, layout.height));
  b.Attribute("displayWindow", "box2i", Box(layout.width, layout.height));
  b.Attribute("lineOrder", "lineOrder", std::string(1, '\0'));
  Bytes one, centre;
  one.Float(1.0f);
  centre.Float(0.0f);
  centre.Float(0.0f);
  b.Attribute("pixelAspectRatio", "float", one.Str());
  b.Attribute("screenWindowCenter", "v2f", centre.Str());
  b.Attribute("screenWindowWidth", "float", one.Str());
  for (const ExrAttribute& a : layout.attributes) b.Attribute(a.name, a.type, a.bytes);
  b.Raw("", 1);
  return b.Str();
}

__m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The format's ZIP predictor splits a block's bytes into the even ones and then the odd ones:
// for little-endian 16- and 32-bit values, the low and the high byte of each 16-bit word.
// Sixteen words at a time.
void SplitWords(const unsigned char* words, size_t count, unsigned char* low, unsigned char* high) {
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    __m128i a = Load(words + 2 * k), b = Load(words + 2 * k + 16);
    Store(low + k, _mm_packus_epi16(_mm_and_si128(a, lowByte), _mm_and_si128(b, lowByte)));
    Store(high + k, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  }
  for (; k < count; ++k) low[k] = words[2 * k], high[k] = words[2 * k + 1];
}

// Then each byte becomes its difference from the one before it, plus 128: from the end, in
// place, sixteen at a time. `before` is the byte before the first, -1 for none; the first byte
// stays as it is then.
void Difference(unsigned char* bytes, size_t n, int before) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  size_t i = n;
  for (; i >= 17; i -= 16)
    Store(bytes + i - 16,
          _mm_add_epi8(_mm_sub_epi8(Load(bytes + i - 16), Load(bytes + i - 17)), bias));
  for (; i-- > 1;) bytes[i] = static_cast<unsigned char>(bytes[i] - bytes[i - 1] + 128);
  if (n > 0 && before >= 0) bytes[0] = static_cast<unsigned char>(bytes[0] - before + 128);
}

// One zlib stream a thread, reset for each block: the same bytes as compress2 at the same level,
// without a new stream's allocations for every block. A block's bytes come in pieces, and
// deflate makes the same bytes of them as of the whole.
class Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }

  // Starts deflating n bytes into *packed; false when zlib cannot. The bytes made are a few
  // percent of the data's, mostly: *packed starts with the room it had, and grows only when that
  // is full.
  bool Start(size_t n, BlockBytes* packed, int level) {
    if (ready_ && level != level_) {  // kept from a file of another level
      deflateEnd(&stream_);
      stream_ = {};
      ready_ = false;
    }
    if (!ready_) {
      ready_ = deflateInit(&stream_, level) == Z_OK;
      if (!ready_) return false;
      level_ = level;
    } else if (deflateReset(&stream_) != Z_OK) {
      return false;
    }
    n_ = n;
    bound_ = deflateBound(&stream_, static_cast<uLong>(n));
    packed_ = packed;
    packed_->resize(std::min(bound_, std::max(packed_->capacity(), kFirstRoom)));
    return true;
  }
  // The next piece of the bytes, the last one last; false when deflating fails or would not
  // shrink the bytes.
  bool Add(const unsigned char* data, size_t size, bool last) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (stream_.total_out == packed_->size()) {
        if (packed_->size() >= bound_) return false;
        packed_->resize(std::min(bound_, 2 * packed_->size()));
      }
      stream_.next_out = packed_->data() + stream_.total_out;
      stream_.avail_out = static_cast<uInt>(packed_->size() - stream_.total_out);
      int result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      if (stream_.total_out >= n_) return false;
      if (result == Z_STREAM_END) {
        packed_->resize(stream_.total_out);
        return true;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      if (!last && stream_.avail_in == 0 && stream_.avail_out > 0) return true;
    }
  }

 private:
  z_stream stream_ = {};
  bool ready_ = false;
  int level_ = 0;
  size_t n_ = 0, bound_ = 0;
  BlockBytes* packed_ = nullptr;
};

// The low bytes of a block go to deflate a piece at a time, each made while the last is still
// in the cache; the high bytes, which follow them all, wait whole.
constexpr size_t kLowPiece = 32 * 1024;

// What making a block needs, kept by each thread that makes them: a line of one channel, a
// piece of the low bytes and all of the high ones, as the predictor splits them.
struct BlockScratch {
  std::vector<float> row;
  std::vector<uint16_t> halves;
  BlockBytes low, high;
  Deflater deflater;
};

}  // namespace

class ExrScratch {
 public:
  // Null when there is no memory for another.
  std::unique_ptr<BlockScratch> Take() noexcept {
    std::lock_guard<Mutex> lock(mutex_);
    if (free_.empty()) return std::unique_ptr<BlockScratch>(new (std::nothrow) BlockScratch);
    std::unique_ptr<BlockScratch> scratch = std::move(free_.back());
    free_.pop_back();
    return scratch;
  }
  void Give(std::unique_ptr<BlockScratch> scratch) noexcept {
    std::lock_guard<Mutex> lock(mutex_);
    try {
      free_.push_back(std::move(scratch));
    } catch (const std::bad_alloc&) {  // no room to keep it: it goes
    }
  }

 private:
  Mutex mutex_;
  std::vector<std::unique_ptr<BlockScratch>> free_;
};

std::shared_ptr<ExrScratch> MakeExrScratch() { return std::make_shared<ExrScratch>(); }

namespace {

// A thread's scratch for the blocks it makes of one file: from the pool when there is one, and
// given back to it when the thread is done with the file; its own otherwise. Null when there
// is no memory for it.
class HeldScratch {
 public:
  explicit HeldScratch(ExrScratch* pool)
      : pool_(pool),
        scratch_(pool ? pool->Take()
                      : std::unique_ptr<BlockScratch>(new (std::nothrow) BlockScratch)) {}
  ~HeldScratch() {
    if (pool_ && scratch_) pool_->Give(std::move(scratch_));
  }
  HeldScratch(const HeldScratch&) = delete;
  HeldScratch& operator=(const HeldScratch&) = delete;
  BlockScratch* get() const { return scratch_.get(); }

 private:
  ExrScratch* pool_;
  std::unique_ptr<BlockScratch> scratch_;
};

// Calls words(line of 16-bit words, their count) for each channel's line of block `block`, line
// by line and channel by channel, as the format lays them out.
template <typename Words>
void ForEachLine(const ExrLayout& layout, const std::vector<const ExrChannel*>& channels,
                 const BlockFormat& format, int block, BlockScratch* s, Words words) {
  int y0 = block * format.lines, y1 = std::min(y0 + format.lines, layout.height);
  size_t width = static_cast<size_t>(layout.width);
  s->row.resize(width);
  s->halves.resize(width);
  for (int y = y0; y < y1; ++y) {
    for (const ExrChannel* c : channels) {
      c->line(y, s->row.data());
      // The file is little-endian, as is every machine the host runs on.
      if (c->type == ExrPixel::kHalf) {
        for (size_t x = 0; x < width; ++x) s->halves[x] = HalfBits(s->row[x]);
        words(reinterpret_cast<const unsigned char*>(s->halves.data()), width);
      } else {
        words(reinterpret_cast<const unsigned char*>(s->row.data()), 2 * width);
      }
    }
  }
}

// Deflates block `block`'s bytes after the predictor into *bytes; false when that fails or would
// not shrink them. The predictor's bytes are the low byte of every word, then the high byte of
// every word, each made its difference from the byte before.
bool DeflateBlock(const ExrLayout& layout, const std::vector<const ExrChannel*>& channels,
                  const BlockFormat& format, int block, size_t words, BlockScratch* s,
                  BlockBytes* bytes) {
  if (!s->deflater.Start(2 * words, bytes, format.zlibLevel)) return false;
  s->low.resize(std::min(words, kLowPiece));
  s->high.resize(words);
  size_t inPiece = 0, at = 0;
  int before = -1;  // the last byte of the piece before, as it was
  bool ok = true;
  auto sendPiece = [&](unsigned char* piece, size_t n, bool last) {
    int lastByte = n > 0 ? piece[n - 1] : before;  // none at all in a file without channels
    Difference(piece, n, before);
    before = lastByte;
    return s->deflater.Add(piece, n, last);
  };
  ForEachLine(layout, channels, format, block, s, [&](const unsigned char* line, size_t count) {
    for (size_t done = 0; done < count && ok;) {
      size_t n = std::min(count - done, s->low.size() - inPiece);
      SplitWords(line + 2 * done, n, s->low.data() + inPiece, s->high.data() + at);
      done += n, inPiece += n, at += n;
      if (inPiece == s->low.size()) ok = sendPiece(s->low.data(), inPiece, false), inPiece = 0;
    }
  });
  if (ok && inPiece > 0) ok = sendPiece(s->low.data(), inPiece, false);
  return ok && sendPiece(s->high.data(), words, true);
}

// Makes block `block`'s bytes as the file holds them (after its 8-byte prefix) in *bytes: the
// block deflated, or as it is when it is not to be or that would not shrink it. Only the layout
// is read, so that blocks are made on several threads.
void EncodeBlock(const ExrLayout& layout, const std::vector<const ExrChannel*>& channels,
                 const BlockFormat& format, int block, BlockScratch* s, BlockBytes* bytes) {
  int lines = std::min(format.lines, layout.height - block * format.lines);
  size_t words = 0;
  for (const ExrChannel* c : channels)
    words += size_t(layout.width) * (c->type == ExrPixel::kHalf ? 1 : 2) * lines;
  if (format.Deflated() && DeflateBlock(layout, channels, format, block, words, s, bytes)) return;
  // As it is: the lines' words one after another.
  bytes->resize(2 * words);
  size_t at = 0;
  ForEachLine(layout, channels, format, block, s, [&](const unsigned char* line, size_t count) {
    std::memcpy(bytes->data() + at, line, 2 * count);
    at += 2 * count;
  });
}

// The blocks of one file on their way out: made by the writing thread and by helpers, at most
// `ahead` of them beyond the one written, so that memory stays at a few blocks whatever the
// picture's size. Helpers hold it shared: one may wake after the file is done, and finds
// nothing left to claim; the scratch pool they take from stays with it.
struct BlockWork {
  std::shared_ptr<ExrScratch> scratch;  // null: each thread makes its own
  const ExrLayout* layout;
  const std::vector<const ExrChannel*>* channels;
  BlockFormat format;
  int blocks = 0, ahead = 1;
  std::vector<BlockBytes> ring;  // made blocks' bytes, block % ahead
  std::vector<int> madeBlock;  // which block each place of the ring holds, -1 for none
  Mutex mutex;
  ConditionVariable changed;
  int next = 0, writtenUpTo = 0, encoding = 0;  // blocks before writtenUpTo are written
  bool stop = false;
  std::exception_ptr thrown;

  bool CanClaim() const { return !stop && next < blocks && next < writtenUpTo + ahead; }
  // The next block to make, with the lock held; -1 when none may be made now.
  int Claim() {
    if (!CanClaim()) return -1;
    ++encoding;
    return next++;
  }
  void Make(int block, BlockScratch* scratch) {
    bool made = true;
    try {
      EncodeBlock(*layout, *channels, format, block, scratch, &ring[block % ahead]);
    } catch (...) {  // out of memory: the writing thread throws it again
      made = false;
      std::lock_guard<Mutex> lock(mutex);
      if (!thrown) thrown = std::current_exception();
    }
    std::lock_guard<Mutex> lock(mutex);
    if (made)
      madeBlock[block % ahead] = block;
    else
      stop = true;
    --encoding;
    changed.notify_all();
  }
  // A helper makes blocks until none is left, waiting while the window is full.
  static void Help(const std::shared_ptr<BlockWork>& work) {
    HeldScratch scratch(work->scratch.get());
    if (!scratch.get()) return;  // no memory: the writing thread makes the blocks
    for (;;) {
      int block;
      {
        std::unique_lock<Mutex> lock(work->mutex);
        work->changed.wait(lock, [&] {
          return work->stop || work->next >= work->blocks || work->CanClaim();
        });
        block = work->Claim();
      }
      if (block < 0) return;
      work->Make(block, scratch.get());
    }
  }
};

// The writing thread's part: writes every block in order, making those that no helper has
// claimed; false as soon as write is, or when a block could not be made.
template <typename Write>
bool WriteInOrder(BlockWork* work, Write& write) {
  HeldScratch scratch(work->scratch.get());
  if (!scratch.get()) throw std::bad_alloc();
  bool ok = true;
  for (int block = 0; block < work->blocks && ok; ++block) {
    bool ready = false;
    for (;;) {
      std::unique_lock<Mutex> lock(work->mutex);
      if (work->stop) break;
      if (work->madeBlock[block % work->ahead] == block) {
        ready = true;
        break;
      }
      int mine = work->Claim();
      if (mine >= 0) {
        lock.unlock();
        work->Make(mine, scratch.get());
        continue;
      }
      work->changed.wait(lock);
    }
    if (!ready) break;
    ok = write(block, work->ring[block % work->ahead]);
    std::lock_guard<Mutex> lock(work->mutex);
    work->writtenUpTo = block + 1;
    if (!ok) work->stop = true;
    work->changed.notify_all();
  }
  return ok;
}

// Calls write(block, its bytes) for every block in order, false as soon as write is. With
// helpers, blocks are made on them too, and writing.helpersPosted is called once they are posted.
template <typename Write>
bool EncodeBlocks(const ExrLayout& layout, const std::vector<const ExrChannel*>& channels,
                  int blocks, const ExrWriting& writing, Write write) {
  TaskQueue* helpers = writing.helpers;
  auto work = std::make_shared<BlockWork>();
  work->scratch = writing.scratch;
  work->layout = &layout;
  work->channels = &channels;
  work->format = FormatOf(writing);
  work->blocks = blocks;
  // Each helper keeps one block's bytes, and the blocks made wait compressed: the last frame's
  // file has the machine to itself, and a block's bytes are a few megabytes.
  int helping = helpers ? std::min({helpers->Threads(), blocks - 1, kMostHelpers}) : 0;
  work->ahead = 1 + 2 * helping;
  work->ring.resize(work->ahead);
  work->madeBlock.assign(work->ahead, -1);
  // However this returns, the helpers are let go, and none is still making a block: blocks
  // read the caller's layout.
  auto releaseHelpers = [&] {
    std::unique_lock<Mutex> lock(work->mutex);
    work->stop = true;
    work->changed.notify_all();
    work->changed.wait(lock, [&] { return work->encoding == 0; });
  };
  bool ok = true;
  try {
    for (int h = 0; h < helping; ++h) helpers->PostFirst([work] { BlockWork::Help(work); });
    if (helpers && writing.helpersPosted) writing.helpersPosted();
    ok = WriteInOrder(work.get(), write);
  } catch (...) {  // out of memory in posting or writing
    releaseHelpers();
    throw;
  }
  releaseHelpers();
  if (work->thrown) std::rethrow_exception(work->thrown);
  return ok;
}

class FileOutput : public ExrOutput {
 public:
  explicit FileOutput(const std::string& path) : file_(path) {}
  bool Open() { return file_.Open(); }
  bool Append(const void* bytes, size_t size) override { return file_.Write(bytes, size); }
  bool Overwrite(uint64_t offset, const void* bytes, size_t size) override {
    return file_.Overwrite(offset, bytes, size);
  }
  bool Commit() { return file_.Commit(); }
  std::string Error() const { return file_.Error(); }

 private:
  OutputFile file_;
};

}  // namespace

ExrAttribute ExrString(const std::string& name, const std::string& value) {
  return {name, "string", value};
}

ExrAttribute ExrInt(const std::string& name, int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return {name, "int", bytes};
}

uint16_t HalfBits(float value) {
  uint32_t f;
  std::memcpy(&f, &value, 4);
  uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000);
  uint32_t abs = f & 0x7FFFFFFF;
  if (abs >= 0x7F800000)  // infinity, or NaN kept a NaN
    return sign | 0x7C00 | (abs > 0x7F800000 ? 0x200 | ((abs >> 13) & 0x3FF) : 0);
  if (abs >= 0x477FF000) return sign | 0x7C00;  // rounds past the largest half
  uint32_t bits, rest, halfway;
  if (abs < 0x38800000) {  // below the smallest normal half: a subnormal or zero
    if (abs < 0x33000000) return sign;
    int shift = 126 - static_cast<int>(abs >> 23);
    uint32_t mantissa = (abs & 0x7FFFFF) | 0x800000;
    bits = mantissa >> shift;
    rest = mantissa & ((1u << shift) - 1);
    halfway = 1u << (shift - 1);
  } else {
    bits = (abs - 0x38000000) >> 13;
    rest = abs & 0x1FFF;
    halfway = 0x1000;
  }
  if (rest > halfway || (rest == halfway && (bits & 1))) ++bits;
  return static_cast<uint16_t>(sign | bits);
}

bool ParseExrCompression(const std::string& name, ExrCompression* compression) {
  const struct {
    const char* name;
    ExrCompression compression;
  } names[] = {{"none", ExrCompression::kNone},
               {"zip", ExrCompression::kZip},
               {"zips", ExrCompression::kZips}};
  for (const auto& n : names)
    if (name == n.name) return *compression = n.compression, true;
  return false;
}

bool WriteExr(const ExrLayout& layout, ExrOutput* output, const ExrWriting& writing) {
  assert(layout.width > 0 && layout.height > 0);
  std::vector<const ExrChannel*> channels;
  for (const ExrChannel& c : layout.channels) channels.push_back(&c);
  // Readers expect the channels in order of name.
  std::sort(channels.begin(), channels.end(),
            [](const ExrChannel* a, const ExrChannel* b) { return a->name < b->name; });

  BlockFormat format = FormatOf(writing);
  std::string header = Header(layout, channels, format);
  int blocks = (layout.height + format.lines - 1) / format.lines;
  std::vector<unsigned char> offsets(size_t(blocks) * 8, 0);
  if (!output->Append(header.data(), header.size()) ||
      !output->Append(offsets.data(), offsets.size()))
    return false;

  uint64_t position = header.size() + offsets.size();
  bool written =
      EncodeBlocks(layout, channels, blocks, writing, [&](int block, const BlockBytes& b) {
        for (int i = 0; i < 8; ++i) offsets[size_t(block) * 8 + i] = (position >> (8 * i)) & 0xFF;
        Bytes prefix;
        prefix.Int(block * format.lines);
        prefix.Int(static_cast<int32_t>(b.size()));
        if (!output->Append(prefix.Str().data(), 8) || !output->Append(b.data(), b.size()))
          return false;
        position += 8 + b.size();
        return true;
      });
  return written && output->Overwrite(header.size(), offsets.data(), offsets.size());
}

bool WriteExrFile(const std::string& path, const ExrLayout& layout, Failure* failure,
                  const ExrWriting& writing) {
  FileOutput file(path);
  if (file.Open() && WriteExr(layout, &file, writing) && file.Commit())
    return true;
  return Fail(failure, ExitCode::kEnvironmentFailed, file.Error());
}
