#include "chunk_writer.h"

#include <cstdint>
#include <cstring>

#include "chunk_format.h"
#include "guarded_stream_call.h"
#include "stored_paths.h"

ChunkWriter::ChunkWriter() {
  Append(kSceneMagic, sizeof kSceneMagic);
  Append(&kSceneFormatVersionWithoutMeshes, sizeof kSceneFormatVersionWithoutMeshes);
}

void ChunkWriter::SetFormatVersion(uint32_t version) {
  if (bytes_.size() >= kFileHeaderBytes) std::memcpy(&bytes_[sizeof kSceneMagic], &version, sizeof version);
}

void ChunkWriter::Fail(const std::string& what) {
  if (failed_) return;
  failed_ = true;
  error_ = what;
}

// Running out of memory for the bytes is a failure of the save, told as such.
bool ChunkWriter::Append(const void* data, size_t n) {
  try {
    const char* p = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
  } catch (...) {
    Fail("out of memory for the scene's bytes");
    return false;
  }
}

void ChunkWriter::BeginChunk(USHORT id) {
  GuardedStreamCall(failed_, [&] {
    DoBeginChunk(id);
    return IO_OK;
  });
}

void ChunkWriter::EndChunk() {
  GuardedStreamCall(failed_, [&] {
    DoEndChunk();
    return IO_OK;
  });
}

IOResult ChunkWriter::Write(const void* buf, ULONG nbytes, ULONG* written) {
  if (written) *written = 0;
  IOResult r = GuardedStreamCall(failed_, [&] { return DoWrite(buf, nbytes); });
  if (r == IO_OK && written) *written = nbytes;
  return r;
}

void ChunkWriter::DoBeginChunk(USHORT id) {
  if (!open_.empty()) {
    Open& parent = open_.back();
    if (parent.hasData) {
      Fail("chunk " + ChunkIdText(id) + " begun inside chunk " + ChunkIdText(parent.id) +
           ", which already holds data");
      return;
    }
    parent.hasChunks = true;
  }
  size_t at = bytes_.size();
  char header[kChunkHeaderBytes] = {};
  std::memcpy(header, &id, sizeof id);
  if (!Append(header, sizeof header)) return;
  try {
    open_.push_back({id, at, false, false});
  } catch (...) {
    Fail("out of memory for the scene's chunks");
  }
}

void ChunkWriter::DoEndChunk() {
  if (open_.empty()) {
    Fail("a chunk was ended that was never begun");
    return;
  }
  Open chunk = open_.back();
  open_.pop_back();
  if (Failed()) return;  // the bytes may be incomplete; nothing more is written
  size_t length = bytes_.size() - chunk.headerAt - kChunkHeaderBytes;
  if (length > kChunkLengthMask) {
    Fail("chunk " + ChunkIdText(chunk.id) + " is larger than 2 GB");
    return;
  }
  uint32_t size = static_cast<uint32_t>(length) | (chunk.hasChunks ? kChunkHoldsChunks : 0);
  std::memcpy(&bytes_[chunk.headerAt + sizeof(uint16_t)], &size, sizeof size);
}

IOResult ChunkWriter::DoWrite(const void* buf, ULONG nbytes) {
  if (Failed()) return IO_ERROR;
  if (open_.empty()) {
    Fail("data written outside any chunk");
    return IO_ERROR;
  }
  Open& chunk = open_.back();
  if (chunk.hasChunks) {
    Fail("data written into chunk " + ChunkIdText(chunk.id) + ", which already holds chunks");
    return IO_ERROR;
  }
  chunk.hasData = true;
  if (nbytes && !Append(buf, nbytes)) return IO_ERROR;
  return IO_OK;
}

IOResult ChunkWriter::WriteCString(const char* text) {
  const char* t = text ? text : "";
  return Write(t, static_cast<ULONG>(std::strlen(t) + 1), nullptr);
}

IOResult ChunkWriter::WriteFileName(const char* path) {
  std::string stored;
  IOResult r = GuardedStreamCall(failed_, [&] {
    stored = StoredFilePath(path ? path : "", sceneFolder_);
    return IO_OK;
  });
  return r == IO_OK ? WriteCString(stored.c_str()) : r;
}
