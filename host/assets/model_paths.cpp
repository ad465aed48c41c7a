/*
 * Decides which file names a model may use, and measures and reads files through the Windows API.
 * A name taken from a URI must go through PercentDecoded before ModelRelativePath, since %2e%2e
 * only becomes ".." once decoded. The functions that can fail return false with the reason in
 * *why.
 */
#include "model_paths.h"

#include <windows.h>

#include "host_paths.h"
#include "utf8.h"
#include "windows_error.h"

bool ModelRelativePath(const std::string& folder, const std::string& name, std::string* path,
                       std::string* why) {
  if (name.empty()) return *why = "an empty file name", false;
  if (name.find('\0') != std::string::npos) return *why = "a file name with a NUL character", false;
  if (IsAbsolutePath(name)) return *why = "an absolute path: a model names files beside it", false;
  // A scheme or a drive: letters, then ':' before any separator.
  size_t colon = name.find(':');
  // Without a separator the search gives npos, which is above any colon, so "C:x" is refused;
  // "a/b:c" passes this test.
  if (colon != std::string::npos && name.find_first_of("/\\") > colon)
    return *why = "a URI with a scheme or a drive: a model names files beside it", false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    // Compares whole steps: "a/../b" is refused, "a..b" is not.
    if (name.compare(start, end - start, "..") == 0)
      return *why = "a path that steps out of the model's folder with \"..\"", false;
    start = end + 1;
  }
  *path = JoinPath(folder, name);
  return true;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& uri) {
  std::string decoded;
  for (size_t i = 0; i < uri.size(); ++i) {
    int high = -1, low = -1;
    // Both digits must be there. "%41" gives 4 * 16 + 1 = 65, an "A", while "%4" and "%zz" stay as
    // written.
    if (uri[i] == '%' && i + 2 < uri.size()) {
      high = HexValue(uri[i + 1]);
      low = HexValue(uri[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += uri[i];
    }
  }
  return decoded;
}

bool ModelFileSize(const std::string& path, uint64_t* size, std::string* why) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    DWORD code = GetLastError();
    *why = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
               ? std::string("not found")
               : WindowsErrorText(code);
    return false;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return *why = "a folder, not a file", false;
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool ReadModelFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) {
  why->clear();
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    *why = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
               ? std::string("not found")
               : WindowsErrorText(code);
    return false;
  }
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) != 0;
  // Saved at once, because later calls such as CloseHandle may replace the thread's last error.
  DWORD code = ok ? 0 : GetLastError();
  // The limit also makes the size fit a 32-bit size_t and the DWORD that ReadFile takes.
  if (ok && static_cast<uint64_t>(size.QuadPart) > 0x7fffffff) {
    ok = false;
    *why = "larger than 2 GB";
  }
  if (ok) {
    bytes->clear();
    bytes->resize(static_cast<size_t>(size.QuadPart));
  }
  size_t done = 0;
  while (ok && done < bytes->size()) {
    DWORD got = 0;
    ok = ReadFile(file, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got,
                  nullptr) != 0;
    if (!ok) code = GetLastError();
    // Cutting the vector to what has arrived ends the loop and counts as success with fewer bytes.
    if (ok && got == 0) bytes->resize(done);  // the file shrank while it was read
    done += got;
  }
  CloseHandle(file);
  // A reason already set, such as the size limit's, is kept; there `code` is 0 and would say
  // nothing useful.
  if (!ok && why->empty()) *why = WindowsErrorText(code);
  return ok;
}
