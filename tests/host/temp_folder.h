// A fresh, empty folder under the system's temp folder for one test case, removed with its
// files at the end. Names carry the process ID, so tests running side by side never share one.
#pragma once

#include <windows.h>

#include <string>

#include "host_paths.h"

class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path_ = JoinPath(temp, "orvanti_test_" + std::to_string(GetCurrentProcessId()) + "_" +
                               std::to_string(GetTickCount()) + "_" + std::to_string(++counter));
    created_ = CreateDirectoryA(path_.c_str(), nullptr) != 0;
  }
  ~TempFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(path_, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileA(JoinPath(path_, found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  bool Created() const { return created_; }

 private:
  std::string path_;
  bool created_;
};
