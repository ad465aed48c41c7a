#include "png_encoding.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// ---- Row filters: 0 none, 1 sub, 2 up, 3 average, 4 Paeth, each of the bytes of a row against
// the byte one pixel to the left and the bytes of the row above. The first row has zeros above,
// and the first pixel zeros to its left, which gives the format's own first-row filters.

__m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

unsigned char Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  if (pb <= pc) return static_cast<unsigned char>(b);
  return static_cast<unsigned char>(c);
}

// Eight Paeth predictions as 16-bit lanes, the same choices as Paeth's.
__m128i Paeth8(__m128i a, __m128i b, __m128i c) {
  __m128i zero = _mm_setzero_si128();
  auto abs16 = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  __m128i towardA = _mm_sub_epi16(b, c), towardB = _mm_sub_epi16(a, c);  // p - a, p - b
  __m128i pa = abs16(towardA), pb = abs16(towardB), pc = abs16(_mm_add_epi16(towardA, towardB));
  __m128i takeA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                   _mm_set1_epi16(-1));
  __m128i takeB = _mm_andnot_si128(_mm_or_si128(takeA, _mm_cmpgt_epi16(pb, pc)), _mm_set1_epi16(-1));
  __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)),
                      _mm_and_si128(takeC, c));
}

// The filter's bytes of one row into out[0..length), from the row at cur and the row above at
// up, each with `left` zero bytes before it; the sum of those bytes as signed values.
uint32_t FilterRow(int type, const unsigned char* cur, const unsigned char* up, int left,
                   int length, unsigned char* out) {
  const unsigned char* a = cur;  // one pixel to the left
  const unsigned char* c = up;
  cur += left;
  up += left;
  __m128i zero = _mm_setzero_si128(), sum = zero;
  int i = 0;
  for (; i + 16 <= length; i += 16) {
    __m128i x = Load(cur + i), v;
    switch (type) {
      case 0:
        v = x;
        break;
      case 1:
        v = _mm_sub_epi8(x, Load(a + i));
        break;
      case 2:
        v = _mm_sub_epi8(x, Load(up + i));
        break;
      case 3: {
        __m128i l = Load(a + i), u = Load(up + i);
        // (l + u) >> 1 without a carry out of the byte
        __m128i mean = _mm_add_epi8(_mm_and_si128(l, u),
                                    _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(l, u), 1),
                                                  _mm_set1_epi8(0x7F)));
        v = _mm_sub_epi8(x, mean);
        break;
      }
      default: {
        __m128i l = Load(a + i), u = Load(up + i), ul = Load(c + i);
        __m128i low = Paeth8(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(u, zero),
                             _mm_unpacklo_epi8(ul, zero));
        __m128i high = Paeth8(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(u, zero),
                              _mm_unpackhi_epi8(ul, zero));
        v = _mm_sub_epi8(x, _mm_packus_epi16(low, high));
        break;
      }
    }
    Store(out + i, v);
    // |v| as a signed byte is the smaller of v and -v as unsigned bytes.
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
  }
  uint32_t total = static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) +
                   static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
  for (; i < length; ++i) {
    int x = cur[i], predicted = 0;
    switch (type) {
      case 0: predicted = 0; break;
      case 1: predicted = a[i]; break;
      case 2: predicted = up[i]; break;
      case 3: predicted = (a[i] + up[i]) >> 1; break;
      default: predicted = Paeth(a[i], up[i], c[i]); break;
    }
    unsigned char v = static_cast<unsigned char>(x - predicted);
    out[i] = v;
    total += v < 128 ? v : 256 - v;
  }
  return total;
}

// Each row's filter byte and bytes, the filter the one whose bytes sum smallest.
void FilterRows(const unsigned char* pixels, int width, int height, int channels,
                std::vector<unsigned char>* filtered) {
  int length = width * channels;
  filtered->resize((size_t(length) + 1) * height);
  std::vector<unsigned char> rows(2 * (size_t(channels) + length), 0), candidates(5 * size_t(length));
  unsigned char* cur = rows.data();
  unsigned char* up = cur + channels + length;  // zeros for the first row
  for (int y = 0; y < height; ++y) {
    std::memcpy(cur + channels, pixels + size_t(y) * length, length);
    int best = 0;
    uint32_t bestSum = UINT32_MAX;
    for (int type = 0; type < 5; ++type) {
      uint32_t sum = FilterRow(type, cur, up, channels, length, &candidates[size_t(type) * length]);
      if (sum < bestSum) bestSum = sum, best = type;
    }
    unsigned char* row = &(*filtered)[(size_t(length) + 1) * y];
    row[0] = static_cast<unsigned char>(best);
    std::memcpy(row + 1, &candidates[size_t(best) * length], length);
    std::swap(cur, up);
  }
}

// ---- Deflate with fixed Huffman codes: 3-byte hashes into 16384 chains of recent positions
// (16 at most: when full, the older 8 go), the longest match within 32 KB taken unless the next
// position has a longer one, positions inside a match never hashed.

constexpr int kChains = 16384;
constexpr int kKeep = 8;  // stb_image_write's default level: chains of up to twice this
constexpr int kWindow = 32768;
constexpr int kLongest = 258;

unsigned Hash(const unsigned char* p) {
  uint32_t hash = p[0] + (p[1] << 8) + (p[2] << 16);
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return hash & (kChains - 1);
}

// How many bytes from a and b agree, up to `most`, sixteen at a time.
int MatchLength(const unsigned char* a, const unsigned char* b, int most) {
  int i = 0;
  for (; i + 16 <= most; i += 16) {
    unsigned differ = ~_mm_movemask_epi8(_mm_cmpeq_epi8(Load(a + i), Load(b + i))) & 0xFFFF;
    if (differ) return i + __builtin_ctz(differ);
  }
  while (i < most && a[i] == b[i]) ++i;
  return i;
}

unsigned Reversed(unsigned code, int bits) {
  unsigned r = 0;
  while (bits--) r = (r << 1) | (code & 1), code >>= 1;
  return r;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<unsigned char>* out) : out_(out) {}
  void Add(uint32_t bits, int count) {
    buffer_ |= bits << count_;
    count_ += count;
    while (count_ >= 8) {
      out_->push_back(static_cast<unsigned char>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  void ToByte() {
    if (count_ > 0) Add(0, 8 - count_);
  }

 private:
  std::vector<unsigned char>* out_;
  uint32_t buffer_ = 0;
  int count_ = 0;
};

struct Codes {
  uint16_t symbol[288];  // the fixed code of each literal and length symbol, bits reversed
  uint8_t symbolBits[288];
  uint8_t lengthSymbol[kLongest + 1];  // of each match length 3..258: its code's index
  uint8_t distanceSymbol[kWindow];     // of each distance 1..32767

  static constexpr uint16_t kLengthBase[30] = {3,  4,  5,  6,  7,  8,  9,   10,  11,  13,
                                               15, 17, 19, 23, 27, 31, 35,  43,  51,  59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
  static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint16_t kDistanceBase[31] = {
      1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129, 193,
      257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32768};
  static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

  Codes() {
    for (int n = 0; n < 288; ++n) {
      unsigned code = n <= 143 ? 0x30 + n : n <= 255 ? 0x190 + n - 144 : n <= 279 ? n - 256
                                                                                 : 0xC0 + n - 280;
      int bits = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
      symbol[n] = static_cast<uint16_t>(Reversed(code, bits));
      symbolBits[n] = static_cast<uint8_t>(bits);
    }
    for (int length = 3, j = 0; length <= kLongest; ++length) {
      while (length > kLengthBase[j + 1] - 1) ++j;
      lengthSymbol[length] = static_cast<uint8_t>(j);
    }
    for (int distance = 1, j = 0; distance < kWindow; ++distance) {
      while (distance > kDistanceBase[j + 1] - 1) ++j;
      distanceSymbol[distance] = static_cast<uint8_t>(j);
    }
  }
};

void Deflate(const unsigned char* data, int n, std::vector<unsigned char>* out) {
  static const Codes codes;
  out->clear();
  out->reserve(size_t(n) / 4 + 64);
  out->push_back(0x78);  // deflate with a 32 KB window
  out->push_back(0x5E);  // the level's flag as stb_image_write sets it
  BitWriter bits(out);
  bits.Add(1, 1);  // the final block
  bits.Add(1, 2);  // of fixed Huffman codes
  auto symbol = [&](int s) { bits.Add(codes.symbol[s], codes.symbolBits[s]); };

  struct Chain {
    int count = 0;
    int at[2 * kKeep];
  };
  std::vector<Chain> chains(kChains);
  int i = 0;
  while (i < n - 3) {
    Chain& chain = chains[Hash(data + i)];
    int best = 3, from = -1;
    for (int j = 0; j < chain.count; ++j)
      if (chain.at[j] > i - kWindow) {
        int d = MatchLength(data + chain.at[j], data + i, std::min(n - i, kLongest));
        if (d >= best) best = d, from = chain.at[j];
      }
    if (chain.count == 2 * kKeep) {
      std::copy(chain.at + kKeep, chain.at + 2 * kKeep, chain.at);
      chain.count = kKeep;
    }
    chain.at[chain.count++] = i;

    if (from >= 0) {
      // A longer match at the next position makes this one a literal.
      const Chain& next = chains[Hash(data + i + 1)];
      for (int j = 0; j < next.count; ++j)
        if (next.at[j] > i - (kWindow - 1) &&
            MatchLength(data + next.at[j], data + i + 1, std::min(n - i - 1, kLongest)) > best) {
          from = -1;
          break;
        }
    }

    if (from >= 0) {
      int distance = i - from;
      int l = codes.lengthSymbol[best];
      symbol(257 + l);
      if (Codes::kLengthExtra[l]) bits.Add(best - Codes::kLengthBase[l], Codes::kLengthExtra[l]);
      int d = codes.distanceSymbol[distance];
      bits.Add(Reversed(d, 5), 5);
      if (Codes::kDistanceExtra[d]) bits.Add(distance - Codes::kDistanceBase[d], Codes::kDistanceExtra[d]);
      i += best;
    } else {
      symbol(data[i]);
      ++i;
    }
  }
  for (; i < n; ++i) symbol(data[i]);
  symbol(256);  // the block's end
  bits.ToByte();

  // Stored blocks instead, when the codes came out larger.
  if (out->size() > size_t(n) + 2 + (size_t(n) + 32766) / 32767 * 5) {
    out->resize(2);
    for (int j = 0; j < n;) {
      int length = std::min(n - j, 32767);
      unsigned char head[5] = {static_cast<unsigned char>(n - j == length),
                               static_cast<unsigned char>(length),
                               static_cast<unsigned char>(length >> 8),
                               static_cast<unsigned char>(~length),
                               static_cast<unsigned char>(~length >> 8)};
      out->insert(out->end(), head, head + 5);
      out->insert(out->end(), data + j, data + j + length);
      j += length;
    }
  }
  uint32_t adler = static_cast<uint32_t>(adler32(1, data, static_cast<uInt>(n)));
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(adler >> shift));
}

// ---- The file: signature, header, the one data chunk, end.

void Put32(std::vector<unsigned char>* png, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) png->push_back(static_cast<unsigned char>(v >> shift));
}

void PutChunk(std::vector<unsigned char>* png, const char* tag, const unsigned char* data,
              size_t size) {
  Put32(png, static_cast<uint32_t>(size));
  size_t start = png->size();
  png->insert(png->end(), tag, tag + 4);
  png->insert(png->end(), data, data + size);
  Put32(png, static_cast<uint32_t>(
                 crc32(0, png->data() + start, static_cast<uInt>(png->size() - start))));
}

}  // namespace

bool EncodePngBytes(const unsigned char* pixels, int width, int height, int channels,
                    std::vector<unsigned char>* png) {
  try {
    std::vector<unsigned char> filtered, deflated;
    FilterRows(pixels, width, height, channels, &filtered);
    Deflate(filtered.data(), static_cast<int>(filtered.size()), &deflated);
    std::vector<unsigned char>().swap(filtered);
    const unsigned char kColourType[5] = {0, 0, 4, 2, 6};  // by channels: grey, +alpha, RGB, RGBA
    unsigned char header[13] = {
        static_cast<unsigned char>(width >> 24),  static_cast<unsigned char>(width >> 16),
        static_cast<unsigned char>(width >> 8),   static_cast<unsigned char>(width),
        static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
        static_cast<unsigned char>(height >> 8),  static_cast<unsigned char>(height),
        8,  // bits a channel
        kColourType[channels], 0, 0, 0};
    png->clear();
    png->reserve(8 + 25 + 12 + deflated.size() + 12);
    const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    png->insert(png->end(), kSignature, kSignature + 8);
    PutChunk(png, "IHDR", header, sizeof header);
    PutChunk(png, "IDAT", deflated.data(), deflated.size());
    PutChunk(png, "IEND", nullptr, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
