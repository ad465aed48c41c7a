// ChunkWriter: the host's ISave, building a binary scene file in memory, or streaming it into
// an OutputFile: the bytes go out in large pieces as they come, so that a scene of any size is
// saved with a buffer of a few MB. Lengths are filled in as chunks end, over the chunk's header
// where it is already in the file.
//
// An object's misuse of the stream (data and chunks in one chunk, data outside
// any chunk, more ends than begins) and running out of memory fail the save:
// the call that meets it returns IO_ERROR where it can, and Error() keeps the
// first such fault for the host's message, FaultCode() its exit code: the stream keeps its first
// fault, so that an object's Save need not pass one on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exit_code.h"
#include "isave.h"

class OutputFile;

class ChunkWriter : public ISave {
 public:
  // Starts with the file's magic and format version. With `file` (opened), the bytes go into it;
  // without, into memory (Bytes()).
  explicit ChunkWriter(OutputFile* file = nullptr);
  virtual ~ChunkWriter() = default;

  // The version the header says (kSceneFormatVersionWithoutMeshes unless set).
  void SetFormatVersion(uint32_t version);

  void BeginChunk(USHORT id) override;
  void EndChunk() override;
  IOResult Write(const void* buf, ULONG nbytes, ULONG* written) override;
  IOResult WriteCString(const char* text) override;
  // Relative to the scene's folder where it lies under it (stored_paths.h).
  IOResult WriteFileName(const char* path) override;

  // The folder of the file being written, for WriteFileName; none keeps paths as they are.
  void SetSceneFolder(const std::string& folder) { sceneFolder_ = folder; }

  // Chunks begun and not yet ended.
  int Depth() const { return static_cast<int>(open_.size()); }
  // The id of the innermost open chunk, 0 at the top.
  USHORT CurrentChunk() const { return open_.empty() ? 0 : open_.back().id; }
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  // kInputWrong for an object's misuse of the stream, kEnvironmentFailed for memory or the file.
  ExitCode FaultCode() const { return faultCode_; }
  // Whether the failure was the file's: it refused bytes (its Cause() says why).
  bool FileFailed() const { return fileFailed_; }
  // Into memory: every byte. Into a file: none once Finish has run.
  const std::vector<char>& Bytes() const { return bytes_; }
  // Into a file: writes what is still buffered; false when the file refused it.
  bool Finish();

 private:
  struct Open {
    USHORT id;
    uint64_t headerAt;  // where its header begins in the stream
    bool hasData;
    bool hasChunks;
  };
  std::string sceneFolder_;
  void KeepFault(ExitCode code, const std::string& what);
  bool Append(const void* data, size_t n);
  void DoBeginChunk(USHORT id);
  void DoEndChunk();
  IOResult DoWrite(const void* buf, ULONG nbytes);
  bool WriteOut();
  uint64_t Position() const { return written_ + bytes_.size(); }

  OutputFile* file_;
  uint64_t written_ = 0;  // bytes of the stream in the file already; bytes_ holds the rest
  std::vector<char> bytes_;
  std::vector<Open> open_;
  bool failed_ = false;
  bool fileFailed_ = false;
  ExitCode faultCode_ = ExitCode::kInputWrong;
  std::string error_;  // empty only when even the message could not be made
};
