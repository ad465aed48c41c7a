/*
 * Spells chunk ids for messages and recognises the magic at the start of a scene file.
 */
#include "chunk_format.h"

#include <cstdio>
#include <cstring>

std::string ChunkIdText(uint16_t id) {
  // "0xffff" and its NUL take 7 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", id);
  return text;
}

// The size is tested first, so that memcmp never reads past a short buffer.
bool HasSceneMagic(const char* data, size_t size) {
  return size >= sizeof kSceneMagic && std::memcmp(data, kSceneMagic, sizeof kSceneMagic) == 0;
}
