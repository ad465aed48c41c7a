// The chunks of a binary scene file as a test sees them: each chunk's header, id and content,
// and the objects' own chunks found by object index, so that a test can damage one value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chunk_format.h"
#include "class_id.h"
#include "binary_format.h"

// A chunk of a file: where its header is, its id, and where its content lies.
struct ChunkAt {
  size_t header;
  uint16_t id;
  size_t start, end;
  bool holdsChunks;
  int parent;  // index in the list, -1 at the top
};

inline void ListChunks(const std::vector<char>& b, size_t start, size_t end, int parent,
                       std::vector<ChunkAt>* out) {
  for (size_t pos = start; pos + kChunkHeaderBytes <= end;) {
    uint16_t id;
    uint32_t size;
    std::memcpy(&id, &b[pos], 2);
    std::memcpy(&size, &b[pos + 2], 4);
    ChunkAt c{pos,
              id,
              pos + kChunkHeaderBytes,
              pos + kChunkHeaderBytes + (size & kChunkLengthMask),
              (size & kChunkHoldsChunks) != 0,
              parent};
    out->push_back(c);
    int self = static_cast<int>(out->size()) - 1;
    if (c.holdsChunks) ListChunks(b, c.start, c.end, self, out);
    pos = c.end;
  }
}

// The chunks of a valid file, with the objects' own chunks found by object index.
struct FileMap {
  std::vector<ChunkAt> chunks;
  std::vector<int> objects;  // index of each kObjectChunk in `chunks`

  explicit FileMap(const std::vector<char>& b) {
    ListChunks(b, kFileHeaderBytes, b.size(), -1, &chunks);
    for (int i = 0; i < static_cast<int>(chunks.size()); ++i)
      if (chunks[i].id == kObjectChunk) objects.push_back(i);
  }
  // The chunk `id` of the file's top level, or null.
  const ChunkAt* Top(uint16_t id) const {
    for (const ChunkAt& c : chunks)
      if (c.parent == -1 && c.id == id) return &c;
    return nullptr;
  }
  const ChunkAt& Part(int object, uint16_t id) const {
    for (const ChunkAt& c : chunks)
      if (c.parent == objects[object] && c.id == id) return c;
    ADD_FAILURE() << "object " << object << " has no chunk " << id;
    return chunks[0];
  }
  // The indices of the objects of class `id`.
  std::vector<int> OfClass(const std::vector<char>& b, const Class_ID& id) const {
    std::vector<int> found;
    for (int i = 0; i < static_cast<int>(objects.size()); ++i) {
      uint32_t ab[2];
      std::memcpy(ab, &b[Part(i, kClassChunk).start], 8);
      if (Class_ID(ab[0], ab[1]) == id) found.push_back(i);
    }
    return found;
  }
};
