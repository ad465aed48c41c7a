#include "output_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "file_system.h"
#include "host_paths.h"
#include "interrupt.h"
#include "utf8.h"
#include "windows_error.h"

namespace {

const char kPartial[] = ".partial-";
// Large buffers go down in pieces, so that no single call asks the system for hundreds of MB.
const size_t kWritePiece = size_t(1) << 20;

bool ProcessIsRunning(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return false;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// The process of a temporary file's name ("MACHINE-PID"; a bare PID from hosts that did not
// name the machine is taken as this machine's), or 0 when the name is another machine's or
// not one of ours.
DWORD LocalProcessOf(const std::string& suffix) {
  size_t dash = suffix.rfind('-');
  if (dash != std::string::npos && suffix.substr(0, dash) != MachineName()) return 0;
  std::string digits = dash == std::string::npos ? suffix : suffix.substr(dash + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 10));
}

// A program that was killed outright leaves its temporary file of `path` behind; the next write
// of the same file on the same machine removes it, unless the process that named it is still at
// work. Another machine's temporary file is that machine's to judge: on a shared folder it may
// be a frame being written there now.
void RemoveStalePartials(const std::string& path) {
  std::vector<FoundFile> found;
  DWORD code = 0;
  if (!FindFiles(path + kPartial + "*", &found, &code)) return;
  std::string folder = FolderOf(path);
  for (const FoundFile& file : found) {
    DWORD id = LocalProcessOf(file.name.substr(file.name.rfind(kPartial) + sizeof kPartial - 1));
    if (id == 0 || id == GetCurrentProcessId() || ProcessIsRunning(id)) continue;
    DeleteFileW(Widen(JoinPath(folder, file.name)).c_str());
  }
}

std::string Reason(DWORD code) {
  // The one a user most needs to recognise, in the words they would search for.
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL)
    return "disk full (error " + std::to_string(code) + ")";
  return WindowsErrorText(code);
}

}  // namespace

HANDLE FileCalls::Create(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FileCalls::Write(HANDLE file, const void* data, DWORD size) {
  DWORD written = 0;
  if (!WriteFile(file, data, size, &written, nullptr)) return false;
  // A short write that the system calls a success is a full disk by another name.
  if (written != size) return SetLastError(ERROR_DISK_FULL), false;
  return true;
}

bool FileCalls::WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  // On a handle opened for plain writing the call still waits, and moves the file's position.
  if (!WriteFile(file, data, size, &written, &at)) return false;
  if (written != size) return SetLastError(ERROR_DISK_FULL), false;
  LARGE_INTEGER zero = {};
  return SetFilePointerEx(file, zero, nullptr, FILE_END) != 0;
}

bool FileCalls::Flush(HANDLE file) { return FlushFileBuffers(file) != 0; }

bool FileCalls::Close(HANDLE file) { return CloseHandle(file) != 0; }

bool FileCalls::Rename(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

OutputFile::OutputFile(std::string path, FileCalls* calls) : path_(std::move(path)) {
  static FileCalls system;
  calls_ = calls ? calls : &system;
}

OutputFile::~OutputFile() {
  if (!committed_) Abort();
}

bool OutputFile::KeepFault(const char* what) {
  DWORD code = GetLastError();
  if (failure_.empty()) failure_ = std::string(what) + ": " + Reason(code);
  Abort();
  return false;
}

// Why the target cannot be replaced, as the system would have had it checked (a folder or a
// read-only file is no target), or nullptr when it can.
const char* OutputFile::TargetRefusal() const {
  DWORD attributes = PathAttributes(path_);
  if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;  // none yet, or none we can see
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder; name the file to write";
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return "the file is marked read-only; it is left as it is";
  return nullptr;
}

bool OutputFile::Open() {
  if (const char* refusal = TargetRefusal()) {
    if (failure_.empty()) failure_ = refusal;
    return false;
  }
  RemoveStalePartials(path_);
  temporary_ = path_ + kPartial + MachineName() + "-" + std::to_string(GetCurrentProcessId());
  std::wstring temporary = Widen(temporary_);
  handle_ = CreateRemovedOnInterrupt(temporary, [&] { return calls_->Create(temporary); });
  if (handle_ == INVALID_HANDLE_VALUE) return KeepFault("cannot create the file");
  return true;
}

bool OutputFile::Usable() {
  if (handle_ != INVALID_HANDLE_VALUE) return true;
  if (failure_.empty()) failure_ = "written before it was opened";
  return false;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!Usable()) return false;
  const char* bytes = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    DWORD piece = static_cast<DWORD>(std::min(kWritePiece, size - done));
    if (!calls_->Write(handle_, bytes + done, piece)) return KeepFault("cannot write");
    done += piece;
  }
  return true;
}

bool OutputFile::Overwrite(uint64_t offset, const void* data, size_t size) {
  if (!Usable()) return false;
  const char* bytes = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    DWORD piece = static_cast<DWORD>(std::min(kWritePiece, size - done));
    if (!calls_->WriteAt(handle_, offset + done, bytes + done, piece))
      return KeepFault("cannot write");
    done += piece;
  }
  return true;
}

bool OutputFile::Commit() {
  if (!Usable()) return false;
  if (!calls_->Flush(handle_)) return KeepFault("cannot write");
  // Closed and put in place in one step that an interrupt waits for; on a failure, removed in
  // the same step.
  const std::wstring temporary = Widen(temporary_), target = Widen(path_);
  const char* failed = nullptr;
  const char* refusal = nullptr;
  DWORD code = 0;
  EndRemovedOnInterrupt(temporary, [&] {
    HANDLE file = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!calls_->Close(file))
      failed = "cannot write";
    else if (!(refusal = TargetRefusal()) && !calls_->Rename(temporary, target))
      failed = "cannot put the finished file in place";
    if (!failed && !refusal) return;
    code = GetLastError();
    DeleteFileW(temporary.c_str());
  });
  temporary_.clear();
  if (failed || refusal) {
    if (failure_.empty())
      failure_ = refusal ? std::string(refusal) : std::string(failed) + ": " + Reason(code);
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::Abort() {
  HANDLE file = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  if (temporary_.empty()) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return;
  }
  const std::wstring temporary = Widen(temporary_);
  // The temporary is removed either way; a failed close changes nothing for the target.
  EndRemovedOnInterrupt(temporary, [&] {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temporary.c_str());
  });
  temporary_.clear();
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, Failure* failure,
                    FileCalls* calls) {
  OutputFile file(path, calls);
  if (file.Open() && file.Write(bytes, size) && file.Commit()) return true;
  return Fail(failure, ExitCode::kEnvironmentFailed, file.Error());
}

bool PrepareOutputFolder(const std::string& folder, Failure* failure) {
  DWORD attributes = PathAttributes(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!MakeFolder(folder)) {
      DWORD code = GetLastError();
      // Devices such as /dev/full have no attributes, yet their name is taken.
      if (code == ERROR_ALREADY_EXISTS)
        return Fail(failure, ExitCode::kCommandLineWrong,
                    folder + ": the output folder names something that is not a folder");
      return Fail(failure, ExitCode::kEnvironmentFailed,
                  folder + ": cannot create the output folder: " + Reason(code));
    }
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail(failure, ExitCode::kCommandLineWrong,
                folder + ": the output folder is a file, not a folder");
  }
  // Attributes say little about rights (and nothing under Wine): try to make a file. Hosts on
  // other machines, or under other Wine servers of this one, can have the same process ID and
  // probe the same shared folder at the same moment; a name taken says nothing about rights,
  // so the next one is tried.
  const std::string stem =
      ".write-test-" + MachineName() + "-" + std::to_string(GetCurrentProcessId()) + "-";
  const int kNames = 64;
  DWORD code = ERROR_FILE_EXISTS;
  for (int n = 0; n < kNames && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS); ++n) {
    HANDLE h = CreateFileW(Widen(JoinPath(folder, stem + std::to_string(n))).c_str(), GENERIC_WRITE,
                           0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    code = GetLastError();
  }
  return Fail(failure, ExitCode::kEnvironmentFailed,
              folder + ": cannot write into the output folder: " + Reason(code));
}

const std::string& MachineName() {
  static const std::string name = [] {
    wchar_t buffer[256];
    DWORD size = 256;
    std::string text = GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)
                           ? Narrow(std::wstring(buffer, size))
                           : std::string();
    for (char& c : text)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return text.empty() ? std::string("unknown") : text;
  }();
  return name;
}

