// `host render --records FILE`: one line a frame, appended to FILE as soon as that frame's files
// are all in place, for a program that follows a render (a farm task) rather than read the
// lines meant for a person. Each line is a JSON object whose first two members are always
// "frame" and "state", in that order:
//
//   {"frame":3,"state":"written","files":[{"name":"beauty_0003.png","size":51234},...]}
//   {"frame":4,"state":"failed","error":"frame 4 not written: ..."}
//
// "written" lists every file of FrameFileTable, names relative to the output folder, with the
// size it has on disk; "failed" is the frame that stopped the render. Each line goes to the
// file in one write and is flushed before the next frame's, so that a reader, even of a render
// killed between two frames, finds whole lines and at most a last one without its newline,
// which is not a record yet.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exit_code.h"

struct RecordedFile {
  std::string name;
  uint64_t size = 0;
};

std::string WrittenFrameRecord(int frame, const std::vector<RecordedFile>& files);
std::string FailedFrameRecord(int frame, const std::string& error);

class FrameRecords {
 public:
  FrameRecords() = default;
  ~FrameRecords();
  FrameRecords(const FrameRecords&) = delete;
  FrameRecords& operator=(const FrameRecords&) = delete;

  // Opens FILE for appending, creating it when there is none. A folder in its place is a
  // mistake of the command line; a file that cannot be opened, of the machine.
  [[nodiscard]] bool Open(const std::string& path, Failure* failure);
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

  // The record of a frame whose files are in `folder`, with their sizes as they are now.
  [[nodiscard]] bool Written(const std::string& folder, int frame, Failure* failure);
  [[nodiscard]] bool Failed(int frame, const std::string& error, Failure* failure);

 private:
  [[nodiscard]] bool Append(const std::string& line, Failure* failure);

  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};
