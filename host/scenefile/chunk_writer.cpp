/*
 * Turns nested begin, write and end calls into one stream of bytes, in which a chunk is a header
 * followed by either its data or its child chunks. A header goes out with a length of zero, and
 * ending the chunk patches the real one in. The file holds the first written_ bytes of the stream
 * and bytes_ the rest, so chunk positions are kept as offsets into the whole stream. Once a fault
 * is kept, further data is refused.
 */
#include "chunk_writer.h"

#include <cstdint>
#include <cstring>

#include "chunk_format.h"
#include "guarded_stream_call.h"
#include "output_file.h"
#include "stored_paths.h"

namespace {

constexpr size_t kPiece = size_t(4) << 20;  // bytes written to the file at once

}  // namespace

ChunkWriter::ChunkWriter(OutputFile* file) : file_(file) {
  Append(kSceneMagic, sizeof kSceneMagic);
  Append(&kSceneFormatVersionWithoutMeshes, sizeof kSceneFormatVersionWithoutMeshes);
}

void ChunkWriter::SetFormatVersion(uint32_t version) {
  // The offset counts from the start of bytes_, which is the start of the stream only until the
  // first write-out, so the version has to be set before then.
  if (bytes_.size() >= kFileHeaderBytes) std::memcpy(&bytes_[sizeof kSceneMagic], &version, sizeof version);
}

void ChunkWriter::KeepFault(ExitCode code, const std::string& what) {
  if (failed_) return;
  // Set before the message is copied: should that copy run out of memory, the stream is failed
  // already.
  failed_ = true;
  faultCode_ = code;
  error_ = what;
}

// Running out of memory for the bytes is a failure of the save, told as such.
bool ChunkWriter::Append(const void* data, size_t n) {
  try {
    const char* p = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  } catch (...) {
    KeepFault(ExitCode::kEnvironmentFailed, "out of memory for the scene's bytes");
    return false;
  }
  // Without a file WriteOut does nothing and the buffer just keeps growing.
  return bytes_.size() < kPiece || WriteOut();
}

bool ChunkWriter::WriteOut() {
  if (!file_ || bytes_.empty()) return true;
  if (!file_->Write(bytes_.data(), bytes_.size())) {
    fileFailed_ = true;
    KeepFault(ExitCode::kEnvironmentFailed, file_->Cause());
    return false;
  }
  // Position() is the sum of written_ and the buffer's size, so counting the bytes here as the
  // buffer empties leaves it unchanged.
  written_ += bytes_.size();
  bytes_.clear();
  return true;
}

bool ChunkWriter::Finish() { return !failed_ && WriteOut(); }

void ChunkWriter::BeginChunk(USHORT id) {
  GuardedStreamCall(
      failed_, [this] { KeepFault(ExitCode::kEnvironmentFailed, "out of memory"); },
      [&] {
        DoBeginChunk(id);
        return IO_OK;
      });
}

void ChunkWriter::EndChunk() {
  GuardedStreamCall(
      failed_, [this] { KeepFault(ExitCode::kEnvironmentFailed, "out of memory"); },
      [&] {
        DoEndChunk();
        return IO_OK;
      });
}

IOResult ChunkWriter::Write(const void* buf, ULONG nbytes, ULONG* written) {
  if (written) *written = 0;
  IOResult r = GuardedStreamCall(
      failed_, [this] { KeepFault(ExitCode::kEnvironmentFailed, "out of memory"); },
      [&] { return DoWrite(buf, nbytes); });
  if (r == IO_OK && written) *written = nbytes;
  return r;
}

void ChunkWriter::DoBeginChunk(USHORT id) {
  if (!open_.empty()) {
    Open& parent = open_.back();
    if (parent.hasData) {
      KeepFault(ExitCode::kInputWrong, "chunk " + ChunkIdText(id) + " begun inside chunk " +
                                           ChunkIdText(parent.id) + ", which already holds data");
      return;
    }
    // Marked before the push below, which may move the vector's elements and leave parent
    // dangling.
    parent.hasChunks = true;
  }
  uint64_t at = Position();
  char header[kChunkHeaderBytes] = {};
  std::memcpy(header, &id, sizeof id);
  if (!Append(header, sizeof header)) return;
  try {
    open_.push_back({id, at, false, false});
  } catch (...) {
    KeepFault(ExitCode::kEnvironmentFailed, "out of memory for the scene's chunks");
  }
}

void ChunkWriter::DoEndChunk() {
  if (open_.empty()) {
    KeepFault(ExitCode::kInputWrong, "a chunk was ended that was never begun");
    return;
  }
  Open chunk = open_.back();
  open_.pop_back();
  if (Failed()) return;  // the bytes may be incomplete; nothing more is written
  // With headerAt 10 and 5 bytes of data, Position() is 15 plus the header's size, which leaves 5.
  uint64_t length = Position() - chunk.headerAt - kChunkHeaderBytes;
  if (length > kChunkLengthMask) {
    KeepFault(ExitCode::kInputWrong, "chunk " + ChunkIdText(chunk.id) + " is larger than 2 GB");
    return;
  }
  uint32_t size = static_cast<uint32_t>(length) | (chunk.hasChunks ? kChunkHoldsChunks : 0);
  // A header is appended whole, so it lies whole either in the file or in the buffer.
  uint64_t sizeAt = chunk.headerAt + sizeof(uint16_t);
  // With written_ at 1000, a header at 1200 is patched at index 202 of the buffer, and one at 400
  // at offset 402 of the file. Without a file written_ stays 0, so the branch that uses file_ is
  // not reached.
  if (chunk.headerAt >= written_) {
    std::memcpy(&bytes_[static_cast<size_t>(sizeAt - written_)], &size, sizeof size);
  } else if (!file_->Overwrite(sizeAt, &size, sizeof size)) {
    fileFailed_ = true;
    KeepFault(ExitCode::kEnvironmentFailed, file_->Cause());
  }
}

IOResult ChunkWriter::DoWrite(const void* buf, ULONG nbytes) {
  if (Failed()) return IO_ERROR;
  if (open_.empty()) {
    KeepFault(ExitCode::kInputWrong, "data written outside any chunk");
    return IO_ERROR;
  }
  Open& chunk = open_.back();
  if (chunk.hasChunks) {
    KeepFault(ExitCode::kInputWrong,
              "data written into chunk " + ChunkIdText(chunk.id) + ", which already holds chunks");
    return IO_ERROR;
  }
  // Set even for a write of no bytes, which therefore also bars child chunks.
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
  // Making the path may throw, so it is guarded here; WriteCString goes through Write, which has
  // its own guard.
  IOResult r = GuardedStreamCall(
      failed_, [this] { KeepFault(ExitCode::kEnvironmentFailed, "out of memory"); },
      [&] {
        stored = StoredFilePath(path ? path : "", sceneFolder_);
        return IO_OK;
      });
  return r == IO_OK ? WriteCString(stored.c_str()) : r;
}
