// The file system by UTF-8 paths, through the system's wide calls: a path in any script names the
// same file here as in a shell. The narrow calls would pass it through the ANSI code page, which
// fails on most names outside it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// GetFileAttributes: INVALID_FILE_ATTRIBUTES with the reason in GetLastError() when there is none.
DWORD PathAttributes(const std::string& path);

// The whole file; false with *code the system's error when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes, DWORD* code);
// The first `most` bytes of the file (all of a smaller one) and its size in *fileSize; false as
// ReadWholeFile is.
bool ReadFileHead(const std::string& path, size_t most, std::string* bytes, uint64_t* fileSize,
                  DWORD* code);

// The absolute form of `path`, or `path` itself when the system cannot make one.
std::string FullPath(const std::string& path);

bool MakeFolder(const std::string& path);

struct FoundFile {
  std::string name;
  DWORD attributes;
};

// The entries that match `pattern` (a folder and a wildcard name), "." and ".." left out; false
// with *code when the folder cannot be searched. No match is an empty list, not an error.
bool FindFiles(const std::string& pattern, std::vector<FoundFile>* found, DWORD* code);
