/*
 * Turns the outcome of a frame into one line of JSON and appends it to a file. Two free functions
 * build the text, and the class looks up the file sizes, writes the line and flushes it. Open has
 * to succeed first, because both kinds of record end in Append, which writes to the handle that
 * Open left.
 */
#include "frame_records.h"

#include <cstdio>

#include "file_system.h"
#include "frame_files.h"
#include "host_paths.h"
#include "utf8.h"
#include "windows_error.h"

namespace {

// A JSON string of UTF-8 text.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  // Read as unsigned, the bytes of a multi-byte UTF-8 character are 0x80 or more and pass through
  // unchanged; as signed values they would be negative and fall into the control character branch.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string WrittenFrameRecord(int frame, const std::vector<RecordedFile>& files) {
  std::string line = "{\"frame\":" + std::to_string(frame) + ",\"state\":\"written\",\"files\":[";
  for (size_t i = 0; i < files.size(); ++i)
    line += std::string(i ? "," : "") + "{\"name\":" + Quoted(files[i].name) +
            ",\"size\":" + std::to_string(files[i].size) + "}";
  return line + "]}\n";
}

std::string FailedFrameRecord(int frame, const std::string& error) {
  return "{\"frame\":" + std::to_string(frame) + ",\"state\":\"failed\",\"error\":" +
         Quoted(error) + "}\n";
}

FrameRecords::~FrameRecords() {
  if (IsOpen()) CloseHandle(file_);
}

bool FrameRecords::Open(const std::string& path, Failure* failure) {
  path_ = path;
  DWORD attributes = PathAttributes(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it is ruled out first.
  // The folder test comes before CreateFileW, which would also refuse a folder, but as a failure
  // of the environment.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(failure, ExitCode::kCommandLineWrong,
                "--records " + path + ": a folder, not a file");
  // Appending only: each write goes to the file's end, wherever an earlier render left it.
  file_ = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!IsOpen())
    return Fail(failure, ExitCode::kEnvironmentFailed,
                "--records " + path + ": cannot open the file: " + WindowsErrorText(GetLastError()));
  return true;
}

bool FrameRecords::Written(const std::string& folder, int frame, Failure* failure) {
  // The sizes of all files are gathered before anything is appended, so a file that is gone leaves
  // no partial record.
  std::vector<RecordedFile> files;
  for (const FrameFileEntry& entry : FrameFileTable()) {
    std::string path = FrameFilePath(folder, entry.kind, frame);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data))
      return Fail(failure, ExitCode::kEnvironmentFailed,
                  path + ": written, but gone before its record: " +
                      WindowsErrorText(GetLastError()));
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Widening before the
    // shift keeps the high half.
    files.push_back({FileNameOf(path), (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
  }
  return Append(WrittenFrameRecord(frame, files), failure);
}

bool FrameRecords::Failed(int frame, const std::string& error, Failure* failure) {
  return Append(FailedFrameRecord(frame, error), failure);
}

bool FrameRecords::Append(const std::string& line, Failure* failure) {
  DWORD written = 0;
  // One write of the whole line, then to the disk: the line is there for a reader, and stays
  // there when the machine goes down after it, as the frame's files do.
  if (!WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size() || !FlushFileBuffers(file_))
    return Fail(failure, ExitCode::kEnvironmentFailed,
                "--records " + path_ + ": cannot write: " + WindowsErrorText(GetLastError()));
  return true;
}
