// The layout of a binary scene file: a magic and a format version, then nested
// chunks. A chunk is a 16-bit id and a 32-bit size, followed by its content:
// either data bytes or a sequence of chunks, never both. The top bit of the size
// says which (set: chunks); the other 31 bits count the content's bytes.
//
// The whole file is one level of chunks after the header; binary_format.h
// says which chunks a scene writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kSceneMagic[8] = {'O', 'R', 'V', 'S', 'C', 'E', 'N', 'E'};
// Version 2 holds the scene's elements as objects; version 1 files, with their values in chunks
// of their own, are still read. Version 3 is version 2 with mesh shapes, which place model
// files: a file that holds one says 3, so that a host that cannot place them refuses it rather
// than drop them; any other file still says 2.
constexpr uint32_t kSceneFormatVersion = 3;
constexpr uint32_t kSceneFormatVersionWithoutMeshes = 2;
constexpr size_t kFileHeaderBytes = sizeof kSceneMagic + sizeof(uint32_t);

constexpr size_t kChunkHeaderBytes = 6;  // id, size
constexpr uint32_t kChunkHoldsChunks = 0x80000000u;
constexpr uint32_t kChunkLengthMask = 0x7FFFFFFFu;
// Deeper nesting is refused as damage: what walks chunks may recurse once a level.
constexpr int kMaxChunkDepth = 64;

// "0x4000", as messages name chunks.
std::string ChunkIdText(uint16_t id);

// True when `data` starts with the magic of a binary scene file.
bool HasSceneMagic(const char* data, size_t size);
