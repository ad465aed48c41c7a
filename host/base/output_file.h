// Every file the host writes goes through OutputFile, so that it appears whole or not at all:
// the bytes go to a temporary file beside the target, every call is checked, and only when all
// of them succeeded is the file renamed over the target. A failed write leaves whatever was
// there before, and no temporary file. Paths are UTF-8.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "exit_code.h"

// The system calls a file's writing is made of, apart so that a test can fail each in turn.
// Each returns false (INVALID_HANDLE_VALUE for Create) with the reason in GetLastError().
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual HANDLE Create(const std::wstring& path);
  virtual bool Write(HANDLE file, const void* data, DWORD size);
  // Writes at `offset` of what was written, and leaves the file's end as it was.
  virtual bool WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size);
  virtual bool Flush(HANDLE file);
  virtual bool Close(HANDLE file);
  virtual bool Rename(const std::wstring& from, const std::wstring& to);
};

class OutputFile {
 public:
  // Nothing is touched before Open.
  explicit OutputFile(std::string path, FileCalls* calls = nullptr);
  ~OutputFile();  // aborts a file not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file, PATH.partial-MACHINE-PID, first removing one of `path` that a
  // process of this machine no longer running left behind (another machine's, on a shared
  // folder, may be in the middle of its write). A target that is a folder, or a file marked
  // read-only, is refused, here and again before the rename: the rename would replace a
  // read-only file and lose its mark, as the system allows and editors refuse.
  bool Open();
  // Appends; after a failure every later call is refused, so a writer may check only at Commit.
  bool Write(const void* data, size_t size);
  // Writes again over bytes already written, for a table whose values come last.
  bool Overwrite(uint64_t offset, const void* data, size_t size);
  // Flushes, closes and renames over the target.
  bool Commit();
  // Closes and removes the temporary file; the target is as it was.
  void Abort();

  // After a failure: "PATH: " + Cause(), naming the target.
  std::string Error() const { return path_ + ": " + failure_; }
  // "what failed: the system's reason", e.g. "cannot write: disk full (error 112)".
  const std::string& Cause() const { return failure_; }
  const std::string& Path() const { return path_; }

 private:
  // Keeps the system's reason for `what` as the file's first failure, removes the temporary
  // file and returns false.
  bool KeepFault(const char* what);
  bool Usable();
  const char* TargetRefusal() const;

  std::string path_, temporary_, failure_;
  FileCalls* calls_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool committed_ = false;
};

// This machine's name as it goes into a file name ("render1", letters, digits and dots, the rest
// made "_"). Machines sharing a folder each see only their own processes, so a temporary file
// names the machine beside the process.
const std::string& MachineName();

// The whole of `bytes` as the file `path`, through OutputFile. A file that cannot be written is
// an environment failure: a command whose command line named a folder as the file says so first.
[[nodiscard]] bool WriteWholeFile(const std::string& path, const void* bytes, size_t size,
                                  Failure* failure, FileCalls* calls = nullptr);

// True when a file can be created in `folder`; false with *failure naming the folder and the
// system's reason. Creates the folder (one level) when it does not exist. A folder that cannot
// be made or written is an environment failure; a file in its place, a mistake of the command
// line.
[[nodiscard]] bool PrepareOutputFolder(const std::string& folder, Failure* failure);
