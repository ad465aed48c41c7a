// ChunkReader: the host's ILoad over the bytes of a binary scene file (after its
// header, which the caller checks). Every read is checked against the bounds of
// its chunk and of the chunks around it; the first fault is kept, with the byte
// offset and the path of chunks where it was met, for the host's message: a stream keeps its
// first fault, and the module whose Load met it sees only IO_ERROR.
//
// A floor keeps an object's Load inside its own level: it cannot close the
// chunk that the host opened for it, nor any above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "iload.h"
#include "scene_read_error.h"

class ChunkReader : public ILoad {
 public:
  // Reads the chunks of data[start, end); `data` must outlive the reader.
  ChunkReader(const char* data, size_t start, size_t end);
  // The same of a file's bytes (file_bytes.h), which must outlive the reader. A view of them
  // that cannot be mapped fails the reading as the environment's fault.
  ChunkReader(FileBytes* bytes, size_t start, size_t end);
  virtual ~ChunkReader() = default;

  IOResult OpenChunk() override;
  USHORT CurChunkID() override;
  IOResult CloseChunk() override;
  ULONG CurChunkLength() override;
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
  IOResult ReadCString(CStr& text) override;
  // Resolved against the scene's folder (stored_paths.h).
  IOResult ReadFileName(CStr& path) override;
  // Kept for RunPostLoadCallbacks; a callback that finds no room fails the reading.
  void RegisterPostLoadCallback(PostLoadCallback* callback) override;
  // Calls the callbacks registered, in order, each once: the load is done.
  void RunPostLoadCallbacks();

  // The folder of the file being read, for ReadFileName.
  void SetSceneFolder(const std::string& folder) { sceneFolder_ = folder; }

  // The open chunk's content, for keeping it as it is.
  size_t ContentStart() const { return levels_.back().start; }
  size_t ContentEnd() const { return levels_.back().end; }
  // Its bytes copied into *content; false, with the fault kept, when they could not be read.
  bool CopyContent(std::string* content);
  // `length` bytes of the file from `offset`, in view until the next read; null, with the fault
  // kept, when they could not be mapped.
  const char* Bytes(size_t offset, size_t length);
  bool HoldsChunks() const { return levels_.back().holdsChunks; }
  size_t Offset() const { return levels_.back().pos; }                // the next byte to read
  int Depth() const { return static_cast<int>(levels_.size()) - 1; }  // chunks open

  // Closes chunks down to `depth` open ones.
  void CloseTo(int depth);
  // No CloseChunk may go below `depth` open chunks until the floor is set back.
  void SetFloor(int depth) { floor_ = depth; }

  // Records a fault of the data found (a value out of range, an index that names nothing)
  // at the current place, unless one was recorded already; returns IO_ERROR.
  IOResult KeepFault(const std::string& what);
  // The same for a value that began at `offset` of the open chunk; memory that ran out is the
  // environment's fault.
  IOResult KeepFaultAt(size_t offset, const std::string& what,
                       ExitCode code = ExitCode::kInputWrong);
  bool Failed() const { return failed_; }
  // "byte 1234, chunk 0x0010 in 0x0001: what was wrong"; empty when nothing was.
  std::string Error() const { return failed_ ? fault_.Message("").substr(2) : std::string(); }
  // The first fault, as the binary reader ends the reading with it: its place is
  // ": byte 1234, chunk 0x0010 in 0x0001", empty when even that could not be made.
  const SceneReadError& Fault() const { return fault_; }

 private:
  struct Level {
    uint16_t id;
    size_t header;  // offset of its header
    size_t start, end;
    size_t pos;
    bool holdsChunks;
  };
  std::string Path() const;
  IOResult DoOpenChunk();
  IOResult DoRead(void* buf, ULONG nbytes, ULONG* nread);
  IOResult DoReadCString(CStr& text);
  void KeepOutOfMemory();
  bool Copy(size_t from, size_t length, void* to);

  std::string sceneFolder_;
  FileBytes memory_;  // the bytes of a reader of memory
  FileBytes* bytes_;
  std::vector<Level> levels_;  // levels_[0] is the file's top level
  std::vector<PostLoadCallback*> postLoad_;
  int floor_ = 0;
  bool failed_ = false;
  SceneReadError fault_;
};
