/*
 * Walks nested chunks with a stack of levels, each holding its content's bounds and the next byte
 * to read. Opening pushes a level checked against its parent's bounds; closing pops it and moves
 * the parent past the whole chunk, read or not. The bytes come from a FileBytes, either the
 * caller's or one made over memory. The first fault is kept and makes later opens and reads fail.
 * The public stream calls run their Do... counterparts through GuardedStreamCall, with
 * KeepOutOfMemory to record a lack of memory.
 */
#include "chunk_reader.h"

#include <algorithm>
#include <cstring>

#include "chunk_format.h"
#include "guarded_stream_call.h"
#include "stored_paths.h"

namespace {

// Copies and searches go a piece at a time, so that no view need be larger than a window.
constexpr size_t kPiece = size_t(1) << 20;

}  // namespace

// The bottom level stands for the whole file: it has no id of its own, holds chunks and is never
// closed by CloseChunk.
ChunkReader::ChunkReader(const char* data, size_t start, size_t end)
    : memory_(data, end), bytes_(&memory_) {
  levels_.push_back({0, start, start, end, start, true});
}

ChunkReader::ChunkReader(FileBytes* bytes, size_t start, size_t end) : bytes_(bytes) {
  levels_.push_back({0, start, start, end, start, true});
}

const char* ChunkReader::Bytes(size_t offset, size_t length) {
  const char* at = bytes_->At(offset, length);
  if (!at)
    KeepFaultAt(offset, "the file's bytes could not be read: " + bytes_->Problem(),
                ExitCode::kEnvironmentFailed);
  return at;
}

// A copy of 2.5 MiB takes three views, of 1, 1 and 0.5 MiB. When a view fails, the pieces before
// it have already been written to `to`.
bool ChunkReader::Copy(size_t from, size_t length, void* to) {
  char* out = static_cast<char*>(to);
  for (size_t done = 0; done < length;) {
    size_t piece = std::min(kPiece, length - done);
    const char* at = Bytes(from + done, piece);
    if (!at) return false;
    std::memcpy(out + done, at, piece);
    done += piece;
  }
  return true;
}

bool ChunkReader::CopyContent(std::string* content) {
  content->resize(ContentEnd() - ContentStart());
  // An empty chunk succeeds without asking for a view of no bytes.
  return content->empty() || Copy(ContentStart(), content->size(), &(*content)[0]);
}

std::string ChunkReader::Path() const {
  if (levels_.size() < 2) return "the top level";
  std::string path = "chunk " + ChunkIdText(levels_.back().id);
  // Goes outwards from the innermost chunk and stops before level 0, which has no id: 0x0010
  // opened inside 0x0001 gives "chunk 0x0010 in 0x0001".
  for (size_t i = levels_.size() - 1; i-- > 1;) path += " in " + ChunkIdText(levels_[i].id);
  return path;
}

// Later faults are dropped, as they may only follow from the first. Returning IO_ERROR lets
// callers record and return in one statement.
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
  // IO_END is no fault: the chunks of this level are used up, or it holds data and has none.
  if (!level.holdsChunks || level.pos == level.end) return IO_END;
  const char* where = levels_.size() < 2 ? "the file" : "its parent chunk";
  if (level.end - level.pos < kChunkHeaderBytes)
    return KeepFaultAt(level.pos, "a chunk header of 6 bytes runs past the end of " +
                                      std::string(where) + " (" +
                                      std::to_string(level.end - level.pos) + " bytes left)");
  uint16_t id;
  uint32_t size;
  const char* header = Bytes(level.pos, kChunkHeaderBytes);
  if (!header) return IO_ERROR;
  std::memcpy(&id, header, sizeof id);
  std::memcpy(&size, header + sizeof id, sizeof size);
  // A stored size of 0x80000010 means 16 bytes of content made up of chunks; 0x00000010 means 16
  // bytes of data.
  size_t length = size & kChunkLengthMask;
  size_t start = level.pos + kChunkHeaderBytes;
  // Compared with what is left instead of adding length to start, so that the sum cannot overflow.
  // The header check above keeps end - start from going below zero.
  if (length > level.end - start)
    return KeepFaultAt(level.pos, "chunk " + ChunkIdText(id) + " of " + std::to_string(length) +
                                      " bytes runs past the end of " + where + " (" +
                                      std::to_string(level.end - start) + " bytes left)");
  // Depth does not count the new chunk yet, so 64 may be open and the 65th is refused.
  if (Depth() >= kMaxChunkDepth)
    return KeepFaultAt(level.pos,
                       "chunks nested deeper than " + std::to_string(kMaxChunkDepth) + " levels");
  // Growing levels_ may move its items, so `level` must not be used once this succeeds. If it
  // throws, the vector is unchanged and `level` still holds for the message.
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
  // With a floor of 2, a third open chunk may be closed but the second may not. The refusal
  // records no fault.
  if (static_cast<int>(levels_.size()) - 1 <= floor_) return IO_ERROR;
  size_t end = levels_.back().end;
  levels_.pop_back();
  levels_.back().pos = end;
  return IO_OK;
}

// Ignores the floor, so it can clear away chunks that a Load left open. `depth` must not be
// negative, or the file's own level would be popped.
void ChunkReader::CloseTo(int depth) {
  while (Depth() > depth) {
    size_t end = levels_.back().end;
    levels_.pop_back();
    levels_.back().pos = end;
  }
}

// The length of the whole content, not of what is still unread.
ULONG ChunkReader::CurChunkLength() {
  const Level& level = levels_.back();
  return static_cast<ULONG>(level.end - level.start);
}

IOResult ChunkReader::Read(void* buf, ULONG nbytes, ULONG* nread) {
  // Cleared first, so that a read failing early reports no bytes.
  if (nread) *nread = 0;
  return GuardedStreamCall(
      failed_, [this] { KeepOutOfMemory(); }, [&] { return DoRead(buf, nbytes, nread); });
}

IOResult ChunkReader::DoRead(void* buf, ULONG nbytes, ULONG* nread) {
  if (Failed()) return IO_ERROR;
  Level& level = levels_.back();
  if (level.holdsChunks) return KeepFault("data read from a chunk that holds chunks");
  // A read longer than the rest still delivers the rest: with 10 bytes asked and 4 left, 4 are
  // copied, *nread is 4 and the result is IO_ERROR.
  size_t n = nbytes < level.end - level.pos ? nbytes : level.end - level.pos;
  if (!Copy(level.pos, n, buf)) return IO_ERROR;
  if (nread) *nread = static_cast<ULONG>(n);
  if (n < nbytes) {
    // Recorded before the position moves, so that the fault names the byte where the read began.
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
  size_t n = 0;  // the text's length, found a piece at a time
  for (bool found = false; !found;) {
    if (level.pos + n == level.end)
      return KeepFault("a text runs past the end of the chunk without its terminating NUL");
    size_t piece = std::min(kPiece, level.end - level.pos - n);
    const char* at = Bytes(level.pos + n, piece);
    if (!at) return IO_ERROR;
    const void* nul = std::memchr(at, '\0', piece);
    found = nul != nullptr;
    n += found ? static_cast<const char*>(nul) - at : piece;
  }
  // The NUL is included, as the CStr is built from a terminated string. For "abc" n is 3 and the
  // position moves on by 4.
  const char* text0 = Bytes(level.pos, n + 1);
  if (!text0) return IO_ERROR;
  CStr read(text0);
  // A length that differs shows that the copy was not made in full; `text` is left as it was.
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
        // Calls the unguarded form, being inside the guard already. Only a path that was read in
        // full is resolved.
        IOResult r = DoReadCString(path);
        if (r == IO_OK) path = ResolvedFilePath(path.data(), sceneFolder_).c_str();
        return r;
      });
}

void ChunkReader::RegisterPostLoadCallback(PostLoadCallback* callback) {
  GuardedStreamCall(
      failed_, [this] { KeepOutOfMemory(); },
      [&] {
        if (!Failed()) postLoad_.push_back(callback);
        return IO_OK;
      });
}

void ChunkReader::RunPostLoadCallbacks() {
  // The list is emptied before the first call, so a callback that registers another does not
  // disturb this loop, and a second run does not repeat these.
  std::vector<PostLoadCallback*> callbacks;
  callbacks.swap(postLoad_);
  for (PostLoadCallback* callback : callbacks) callback->AfterLoad();
}
