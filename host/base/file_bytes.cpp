/*
 * Gives out pointers into a file through one mapped view at a time. Open readies the file and its
 * mapping but maps no bytes; the first At outside the view calls Map, which replaces the view.
 * Memory and an empty file have no mapping, so their view stays fixed until Close or the next
 * Open.
 */
#include "file_bytes.h"

#include <algorithm>
#include <cassert>

#include "utf8.h"
#include "windows_error.h"

namespace {

// Where a view may start: a multiple of the system's granularity.
size_t ViewGranularity() {
  static const size_t granularity = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<size_t>(info.dwAllocationGranularity);
  }();
  return granularity;
}

}  // namespace

FileBytes::FileBytes(const char* data, size_t size)
    : view_(data ? data : ""), viewStart_(0), viewSize_(size), size_(size) {}

FileBytes::~FileBytes() { Close(); }

bool FileBytes::Open(const std::string& path, DWORD* code, size_t windowBytes) {
  Close();
  size_t granularity = ViewGranularity();
  // Rounds up to whole granules: 100000 bytes with a granularity of 65536 become 131072, and 0
  // becomes one granule.
  window_ = std::max(granularity, (windowBytes + granularity - 1) / granularity * granularity);
  file_ = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return *code = GetLastError(), false;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file_, &size)) {
    *code = GetLastError();
    // The error is read before this, since closing handles may overwrite it.
    Close();
    return false;
  }
  if (static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
    *code = ERROR_FILE_TOO_LARGE;
    Close();
    return false;
  }
  size_ = static_cast<size_t>(size.QuadPart);
  if (size_ == 0) {  // the system maps no empty file: an empty view is all of it
    view_ = "";
    return true;
  }
  mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping_) {
    *code = GetLastError();
    Close();
    return false;
  }
  return true;
}

const char* FileBytes::Map(size_t offset, size_t length) {
  assert(offset <= size_ && length <= size_ - offset);
  if (!mapping_) {
    problem_ = "the bytes asked for are not in memory";
    return nullptr;
  }
  // The old view goes first, so that the address space need not hold two windows at once.
  if (mapped_) UnmapViewOfFile(mapped_);
  mapped_ = nullptr;
  view_ = nullptr;
  // With the view emptied, a failed mapping leaves nothing for At to match by mistake.
  viewStart_ = viewSize_ = 0;
  // For offset 200000 and a granularity of 65536 the view starts at 196608, and the pointer
  // returned lies 3392 bytes into it.
  size_t start = offset - offset % ViewGranularity();
  // A span longer than the window stretches the view to the span's end; the sums are 64-bit so
  // that they cannot wrap.
  uint64_t end = std::max<uint64_t>(std::min<uint64_t>(size_, uint64_t(start) + window_),
                                    uint64_t(offset) + length);
  size_t bytes = static_cast<size_t>(end - start);
  mapped_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, static_cast<DWORD>(start), bytes);
  if (!mapped_) {
    problem_ = WindowsErrorText(GetLastError()) + " for a view of " +
               std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB at byte " +
               std::to_string(start);
    return nullptr;
  }
  view_ = static_cast<const char*>(mapped_);
  viewStart_ = start;
  viewSize_ = bytes;
  return view_ + (offset - start);
}

// May be called repeatedly, as every member it releases is reset; problem_ and window_ stay.
void FileBytes::Close() {
  if (mapped_) UnmapViewOfFile(mapped_);
  if (mapping_) CloseHandle(mapping_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  mapped_ = nullptr;
  mapping_ = nullptr;
  file_ = INVALID_HANDLE_VALUE;
  view_ = nullptr;
  viewStart_ = viewSize_ = size_ = 0;
}
