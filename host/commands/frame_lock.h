// A render's hold on the frames it writes into a folder, so that two renders do not write one
// frame's files at once (their frames would mix, and a rename fail now and then). Farm tasks
// share a folder with frames apart, and go on side by side.
//
// The hold is a file in the folder, .render-MACHINE-PID.lock, that names the machine, the
// process and the frames, and that the render keeps locked (LockFileEx) while it runs. A lock
// file that nobody holds locked is one that a render killed outright left behind: its process
// is gone, and whoever finds it removes it. Wine takes the lock through the system's own file
// locks, so that it holds against processes of other Wine servers (other prefixes, other
// machines on a shared folder whose file system keeps locks), and ends with its process however
// that ends. Two renders that start at the same moment on frames in common may both refuse,
// never both go on.
#pragma once

#include <windows.h>

#include <string>

#include "exit_code.h"

class FrameLock {
 public:
  FrameLock() = default;
  ~FrameLock();  // lets go: the file is removed
  FrameLock(const FrameLock&) = delete;
  FrameLock& operator=(const FrameLock&) = delete;

  // Holds frames first..last of `folder`, a folder that can be written. False with *failure
  // when a live render holds any of them (an environment failure that names the holder and
  // its frames: later, or with other frames or another folder, it may pass), or when the lock
  // file cannot be made.
  [[nodiscard]] bool Take(const std::string& folder, int first, int last, Failure* failure);

 private:
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};
