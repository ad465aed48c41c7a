#include "chunk_reader.h"

#include <cstring>

#include "chunk_format.h"
#include "guarded_stream_call.h"
#include "stored_paths.h"

ChunkReader::ChunkReader(const char* data, size_t start, size_t end) : data_(data) {
  levels_.push_back({0, start, start, end, start, true});
}

std::string ChunkReader::Path() const {
  if (levels_.size() < 2) return "the top level";
  std::string path = "chunk " + ChunkIdText(levels_.back().id);
  for (size_t i = levels_.size() - 1; i-- > 1;) path += " in " + ChunkIdText(levels_[i].id);
  return path;
}

IOResult ChunkReader::KeepFaultAt(size_t offset, const std::string& what, ExitCode code) {
  if (failed_) return IO_ERROR;
  fault_ = SceneReadError{": byte " + std::to_string(offset) + ", " + Path(), what, code};
  failed_ = true;
  return IO_ERROR;
}

void ChunkReader::KeepOutOfMemory() {
  KeepFaultAt(levels_.back().pos, "out of memory", ExitCode::kEnvironmentFailed);
}

IOResult ChunkReader::KeepFault(const std::string& what) {
  return KeepFaultAt(levels_.back().pos, what);
}

IOResult ChunkReader::OpenChunk() {
  return GuardedStreamCall(
      failed_, [this] { KeepOutOfMemory(); }, [this] { return DoOpenChunk(); });
}

IOResult ChunkReader::DoOpenChunk() {
  if (Failed()) return IO_ERROR;
  Level& level = levels_.back();
  if (!level.holdsChunks || level.pos == level.end) return IO_END;
  const char* where = levels_.size() < 2 ? "the file" : "its parent chunk";
  if (level.end - level.pos < kChunkHeaderBytes)
    return KeepFaultAt(level.pos, "a chunk header of 6 bytes runs past the end of " +
                                      std::string(where) + " (" +
                                      std::to_string(level.end - level.pos) + " bytes left)");
  uint16_t id;
  uint32_t size;
  std::memcpy(&id, data_ + level.pos, sizeof id);
  std::memcpy(&size, data_ + level.pos + sizeof id, sizeof size);
  size_t length = size & kChunkLengthMask;
  size_t start = level.pos + kChunkHeaderBytes;
  if (length > level.end - start)
    return KeepFaultAt(level.pos, "chunk " + ChunkIdText(id) + " of " + std::to_string(length) +
                                      " bytes runs past the end of " + where + " (" +
                                      std::to_string(level.end - start) + " bytes left)");
  if (Depth() >= kMaxChunkDepth)
    return KeepFaultAt(level.pos,
                       "chunks nested deeper than " + std::to_string(kMaxChunkDepth) + " levels");
  try {
    levels_.push_back(
        {id, level.pos, start, start + length, start, (size & kChunkHoldsChunks) != 0});
  } catch (...) {
    return KeepFaultAt(level.pos, "out of memory", ExitCode::kEnvironmentFailed);
  }
  return IO_OK;
}

USHORT ChunkReader::CurChunkID() { return levels_.back().id; }

IOResult ChunkReader::CloseChunk() {
  if (static_cast<int>(levels_.size()) - 1 <= floor_) return IO_ERROR;
  size_t end = levels_.back().end;
  levels_.pop_back();
  levels_.back().pos = end;
  return IO_OK;
}

void ChunkReader::CloseTo(int depth) {
  while (Depth() > depth) {
    size_t end = levels_.back().end;
    levels_.pop_back();
    levels_.back().pos = end;
  }
}

ULONG ChunkReader::CurChunkLength() {
  const Level& level = levels_.back();
  return static_cast<ULONG>(level.end - level.start);
}

IOResult ChunkReader::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  return GuardedStreamCall(
      failed_, [this] { KeepOutOfMemory(); }, [&] { return DoRead(buf, nbytes, nread); });
}

IOResult ChunkReader::DoRead(void* buf, ULONG nbytes, ULONG* nread) {
  if (Failed()) return IO_ERROR;
  Level& level = levels_.back();
  if (level.holdsChunks) return KeepFault("data read from a chunk that holds chunks");
  size_t n = nbytes < level.end - level.pos ? nbytes : level.end - level.pos;
  std::memcpy(buf, data_ + level.pos, n);
  if (nread) *nread = static_cast<ULONG>(n);
  if (n < nbytes) {
    IOResult r =
        KeepFault("a read of " + std::to_string(nbytes) +
                  " bytes runs past the end of the chunk (" + std::to_string(n) + " left)");
    level.pos += n;
    return r;
  }
  level.pos += n;
  return IO_OK;
}

IOResult ChunkReader::ReadCString(CStr& text) {
  return GuardedStreamCall(
      failed_, [this] { KeepOutOfMemory(); }, [&] { return DoReadCString(text); });
}

IOResult ChunkReader::DoReadCString(CStr& text) {
  if (Failed()) return IO_ERROR;
  Level& level = levels_.back();
  if (level.holdsChunks) return KeepFault("a text read from a chunk that holds chunks");
  const void* nul = std::memchr(data_ + level.pos, '\0', level.end - level.pos);
  if (!nul) return KeepFault("a text runs past the end of the chunk without its terminating NUL");
  size_t n = static_cast<const char*>(nul) - (data_ + level.pos);
  CStr read(data_ + level.pos);
  if (read.Length() != static_cast<int>(n))
    return KeepFaultAt(level.pos, "out of memory for a text", ExitCode::kEnvironmentFailed);
  text = read;
  level.pos += n + 1;
  return IO_OK;
}

IOResult ChunkReader::ReadFileName(CStr& path) {
  return GuardedStreamCall(
      failed_, [this] { KeepOutOfMemory(); },
      [&] {
        IOResult r = DoReadCString(path);
        if (r == IO_OK) path = ResolvedFilePath(path.data(), sceneFolder_).c_str();
        return r;
      });
}
