/*
 * Wraps the wide file calls for callers that hold UTF-8: each path goes through Widen, and names
 * that come back go through Narrow. Both readers share one loop in ReadFileHead. Failures reach
 * the caller through *code, or through GetLastError() where a function has no such parameter.
 */
#include "file_system.h"

#include <algorithm>
#include <cstdint>

#include "utf8.h"

DWORD PathAttributes(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

bool ReadWholeFile(const std::string& path, std::string* bytes, DWORD* code) {
  uint64_t size = 0;
  // With SIZE_MAX as the limit, the file's own size decides how much is read.
  return ReadFileHead(path, SIZE_MAX, bytes, &size, code);
}

bool ReadFileHead(const std::string& path, size_t most, std::string* bytes, uint64_t* fileSize,
                  DWORD* code) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return *code = GetLastError(), false;
  // Cleared only once the file is open: a failed open leaves the caller's string as it was.
  bytes->clear();
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) != 0;
  *fileSize = ok ? static_cast<uint64_t>(size.QuadPart) : 0;
  uint64_t wanted = std::min<uint64_t>(*fileSize, most);
  // A string of a 32-bit program holds at most 1 GB.
  if (ok && wanted > bytes->max_size()) ok = false, SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  if (ok) bytes->resize(static_cast<size_t>(wanted));
  for (size_t done = 0; ok && done < bytes->size();) {
    DWORD got = 0;
    ok = ReadFile(file, &(*bytes)[done], static_cast<DWORD>(bytes->size() - done), &got, nullptr);
    // Cutting the string to what arrived also ends the loop, as done then equals its size.
    if (ok && got == 0) bytes->resize(done), *fileSize = done;  // the file shrank while it was read
    done += got;
  }
  // Read before CloseHandle, which may overwrite it.
  if (!ok) *code = GetLastError();
  CloseHandle(file);
  return ok;
}

std::string FullPath(const std::string& path) {
  std::wstring wide = Widen(path);
  // Asked without a buffer, the call counts the terminating null; the second call does not.
  // C:\w\a.txt gives 11, then 10.
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  // A result that no longer fits, as when the current folder changed between the calls, falls back
  // to the path given.
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return Narrow(full);
}

bool MakeFolder(const std::string& path) {
  // Makes one level only; a missing parent or an existing name fails, with the reason in
  // GetLastError().
  return CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool FindFiles(const std::string& pattern, std::vector<FoundFile>* found, DWORD* code) {
  found->clear();
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Widen(pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    // No match returns true although *code is set, so callers must test the result, not the code.
    return *code == ERROR_FILE_NOT_FOUND || *code == ERROR_NO_MORE_FILES;
  }
  do {
    std::string name = Narrow(entry.cFileName);
    if (name != "." && name != "..") found->push_back({name, entry.dwFileAttributes});
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}
