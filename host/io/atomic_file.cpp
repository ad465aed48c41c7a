#include "atomic_file.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include "host_paths.h"
#include "windows_error.h"

namespace {

const char kPartial[] = ".partial-";

// The temporary files being written now, for the console handler to remove when the user stops
// the program; pictures are written from more than one thread.
std::mutex partialsMutex;
std::set<std::string> partials;
std::atomic<bool> interrupted{false};

bool NoneBeingWritten() {
  std::lock_guard<std::mutex> lock(partialsMutex);
  return partials.empty();
}

// A file still open in its writer cannot be deleted, so the writers are told to drop their files
// when they finish and given a moment to; what is left after it goes the next run's way.
BOOL WINAPI RemovePartialsOnInterrupt(DWORD) {
  interrupted = true;
  for (int wait = 0; wait < 100 && !NoneBeingWritten(); ++wait) Sleep(20);
  std::lock_guard<std::mutex> lock(partialsMutex);
  for (const std::string& partial : partials) DeleteFileA(partial.c_str());
  return FALSE;  // the default handler then ends the process as usual
}

void Track(const std::string& partial, bool writing) {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(RemovePartialsOnInterrupt, TRUE); });
  std::lock_guard<std::mutex> lock(partialsMutex);
  if (writing) {
    partials.insert(partial);
  } else {
    partials.erase(partial);
  }
}

bool ProcessIsRunning(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return false;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// A program that was killed outright leaves its temporary file of `path` behind; the next write
// of the same file removes it, unless the process that named it is still at work.
void RemoveStalePartials(const std::string& path) {
  std::string pattern = path + kPartial + "*";
  size_t slash = path.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    const char* digits = name.c_str() + name.rfind(kPartial) + sizeof kPartial - 1;
    char* end = nullptr;
    unsigned long id = std::strtoul(digits, &end, 10);
    if (end == digits || *end != '\0' || id == GetCurrentProcessId() ||
        ProcessIsRunning(static_cast<DWORD>(id)))
      continue;
    DeleteFileA((folder + name).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

bool WriteAtomically(const std::string& path,
                     const std::function<bool(const std::string& temporaryPath)>& write,
                     Failure* failure) {
  RemoveStalePartials(path);
  std::string temporary = path + kPartial + std::to_string(GetCurrentProcessId());
  Track(temporary, true);
  bool written = write(temporary) && !interrupted;
  DWORD code = 0;
  bool moved = written && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (written && !moved) code = GetLastError();
  if (!moved) DeleteFileA(temporary.c_str());
  Track(temporary, false);
  if (!written) return Fail(failure, ExitCode::kEnvironmentFailed, path + ": cannot write the file");
  if (!moved)
    return Fail(failure, ExitCode::kEnvironmentFailed,
                path + ": cannot put the finished file in place: " + WindowsErrorText(code));
  return true;
}

bool PrepareOutputFolder(const std::string& folder, Failure* failure) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!CreateDirectoryA(folder.c_str(), nullptr))
      return Fail(failure, ExitCode::kEnvironmentFailed,
                  folder + ": cannot create the output folder: " + WindowsErrorText(GetLastError()));
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail(failure, ExitCode::kCommandLineWrong,
                folder + ": the output folder is a file, not a folder");
  }
  // Attributes say little about rights (and nothing under Wine): try to make a file.
  std::string probe = JoinPath(folder, ".write-test-" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return Fail(failure, ExitCode::kEnvironmentFailed,
                folder + ": cannot write into the output folder: " + WindowsErrorText(GetLastError()));
  CloseHandle(h);
  return true;
}
