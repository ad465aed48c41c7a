// Small OpenEXR files made byte by byte, so that a test can give one exactly the fault it shows:
// any data window, line order, channel type or attribute, blocks stored in any order, an offset
// table that lies. Blocks are stored uncompressed or ZIP-compressed as the format describes.
// The places of the fields that tests change afterwards are recorded with the bytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

enum ExrBytesType : int32_t { kExrUint = 0, kExrHalf = 1, kExrFloat = 2 };
enum ExrBytesCompression : uint8_t { kExrNone = 0, kExrZips = 2, kExrZip = 3 };

struct ExrBytesChannel {
  std::string name;
  int32_t type = kExrFloat;
};

struct ExrBytesAttribute {
  std::string name, type, bytes;
};

struct ExrBytesLayout {
  int32_t minX = 0, minY = 0, width = 4, height = 4;
  uint8_t compression = kExrZip;
  uint8_t lineOrder = 0;                 // 0 increasing y, 1 decreasing y
  std::vector<ExrBytesChannel> channels;  // sorted by name, as the format wants
  std::vector<ExrBytesAttribute> attributes;
  // The 32 bits of channel c at pixel (x, y) of the window, from 0 (a half keeps the low 16).
  std::function<uint32_t(size_t c, int x, int y)> value;
};

struct ExrBytes {
  std::string bytes;
  size_t dataWindowAt = 0;  // the data window's 16 bytes
  size_t offsetsAt = 0;     // the offset table
  std::vector<size_t> blockAt;  // each block's leader (y, size), by block index
  size_t LinesPerBlock = 1;
};

inline void AppendInt(std::string* s, int32_t v) { s->append(reinterpret_cast<char*>(&v), 4); }
inline void AppendU64(std::string* s, uint64_t v) { s->append(reinterpret_cast<char*>(&v), 8); }
inline void PutU64(std::string* s, size_t at, uint64_t v) { std::memcpy(&(*s)[at], &v, 8); }
inline void PutInt(std::string* s, size_t at, int32_t v) { std::memcpy(&(*s)[at], &v, 4); }

inline std::string ExrIntBytes(int32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); }
inline std::string ExrFloatBytes(float v) { return std::string(reinterpret_cast<char*>(&v), 4); }

// The format's ZIP: bytes split into two halves, differences, then zlib.
inline std::string ExrZip(const std::string& raw) {
  size_t n = raw.size();
  std::string t(n, '\0');
  for (size_t i = 0, a = 0, b = (n + 1) / 2; i < n; ++i) t[i % 2 ? b++ : a++] = raw[i];
  for (size_t i = n; i-- > 1;)
    t[i] = static_cast<char>(uint8_t(t[i]) - uint8_t(t[i - 1]) + 128);
  uLongf size = compressBound(uLong(n));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(t.data()),
            uLong(n), 6);
  out.resize(size);
  return out;
}

inline size_t ExrBytesLines(uint8_t compression) { return compression == kExrZip ? 16 : 1; }

// The uncompressed bytes of the lines [first, first + lines) of the window.
inline std::string ExrRawLines(const ExrBytesLayout& l, int first, int lines) {
  std::string raw;
  for (int y = first; y < first + lines; ++y)
    for (size_t c = 0; c < l.channels.size(); ++c)
      for (int x = 0; x < l.width; ++x) {
        uint32_t v = l.value ? l.value(c, x, y) : 0;
        raw.append(reinterpret_cast<char*>(&v), l.channels[c].type == kExrHalf ? 2 : 4);
      }
  return raw;
}

// `blockBytes`, when given, makes a block's stored bytes from its raw lines in place of the
// layout's compression (for a block that inflates short, say).
inline ExrBytes MakeExrBytes(
    const ExrBytesLayout& l,
    const std::function<std::string(int block, const std::string& raw)>& blockBytes = nullptr) {
  ExrBytes out;
  std::string& s = out.bytes;
  s = std::string("\x76\x2f\x31\x01", 4);
  AppendInt(&s, 2);
  auto attribute = [&](const std::string& name, const std::string& type,
                       const std::string& value) {
    s += name + '\0' + type + '\0';
    AppendInt(&s, int32_t(value.size()));
    s += value;
  };
  std::string list;
  for (const ExrBytesChannel& c : l.channels) {
    list += c.name + '\0';
    AppendInt(&list, c.type);
    list += std::string(4, '\0');
    AppendInt(&list, 1);
    AppendInt(&list, 1);
  }
  list += '\0';
  attribute("channels", "chlist", list);
  attribute("compression", "compression", std::string(1, char(l.compression)));
  std::string window = ExrIntBytes(l.minX) + ExrIntBytes(l.minY) +
                       ExrIntBytes(int32_t(int64_t(l.minX) + l.width - 1)) +
                       ExrIntBytes(int32_t(int64_t(l.minY) + l.height - 1));
  out.dataWindowAt = s.size() + std::strlen("dataWindow") + 1 + std::strlen("box2i") + 1 + 4;
  attribute("dataWindow", "box2i", window);
  attribute("displayWindow", "box2i", window);
  attribute("lineOrder", "lineOrder", std::string(1, char(l.lineOrder)));
  attribute("pixelAspectRatio", "float", ExrFloatBytes(1.0f));
  attribute("screenWindowCenter", "v2f", ExrFloatBytes(0) + ExrFloatBytes(0));
  attribute("screenWindowWidth", "float", ExrFloatBytes(1.0f));
  for (const ExrBytesAttribute& a : l.attributes) attribute(a.name, a.type, a.bytes);
  s += '\0';

  int lines = int(ExrBytesLines(l.compression));
  out.LinesPerBlock = size_t(lines);
  int blocks = (l.height + lines - 1) / lines;
  out.offsetsAt = s.size();
  for (int b = 0; b < blocks; ++b) AppendU64(&s, 0);
  out.blockAt.assign(size_t(blocks), 0);
  for (int i = 0; i < blocks; ++i) {
    int b = l.lineOrder == 1 ? blocks - 1 - i : i;
    int first = b * lines, count = std::min(lines, l.height - first);
    std::string raw = ExrRawLines(l, first, count);
    std::string stored = blockBytes ? blockBytes(b, raw)
                         : l.compression == kExrNone ? raw
                                                     : ExrZip(raw);
    if (l.compression != kExrNone && !blockBytes && stored.size() >= raw.size()) stored = raw;
    out.blockAt[size_t(b)] = s.size();
    PutU64(&s, out.offsetsAt + size_t(b) * 8, s.size());
    AppendInt(&s, l.minY + first);
    AppendInt(&s, int32_t(stored.size()));
    s += stored;
  }
  return out;
}
