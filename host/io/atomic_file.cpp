#include "atomic_file.h"

#include <windows.h>

#include "host_paths.h"
#include "windows_error.h"

bool WriteAtomically(const std::string& path,
                     const std::function<bool(const std::string& temporaryPath)>& write,
                     std::string* error) {
  std::string temporary = path + ".partial-" + std::to_string(GetCurrentProcessId());
  if (!write(temporary)) {
    DeleteFileA(temporary.c_str());
    *error = path + ": cannot write the file";
    return false;
  }
  if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD code = GetLastError();
    DeleteFileA(temporary.c_str());
    *error = path + ": cannot put the finished file in place: " + WindowsErrorText(code);
    return false;
  }
  return true;
}

bool PrepareOutputFolder(const std::string& folder, std::string* error) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
      *error = folder + ": cannot create the output folder: " + WindowsErrorText(GetLastError());
      return false;
    }
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = folder + ": the output folder is a file, not a folder";
    return false;
  }
  // Attributes say little about rights (and nothing under Wine): try to make a file.
  std::string probe = JoinPath(folder, ".write-test-" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = folder + ": cannot write into the output folder: " + WindowsErrorText(GetLastError());
    return false;
  }
  CloseHandle(h);
  return true;
}
