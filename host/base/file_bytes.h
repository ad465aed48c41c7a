// FileBytes: the bytes of a file, or of memory, reached a span at a time. A file is read through
// views that the system maps a window at a time (kWindowBytes), so that a file larger than the
// largest free block of a 32-bit address space is read all the same, each page from the disk
// once when it is read in order, with the file opened once. A file in memory is one view.
//
// A span stays valid until the next call that asks for one outside the view it lies in, so a
// reader copies what it keeps. A view that cannot be mapped (the address space too full for a
// window) gives null, and Problem() says why.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

class FileBytes {
 public:
  // A window of this many bytes, a multiple of the system's granularity of views (64 KB): 17
  // windows read a file of 1 GB, and the address space keeps room for what the file makes.
  static constexpr size_t kWindowBytes = size_t(64) << 20;

  FileBytes() = default;
  // Memory, all of it in view; `data` must outlive this.
  FileBytes(const char* data, size_t size);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Opens the file at `path` (UTF-8) for reading, to be mapped `windowBytes` at a time (rounded
  // up to the granularity of views); false with *code the system's error when it cannot be
  // opened, or ERROR_FILE_TOO_LARGE for one of 4 GB or more, which no size_t counts.
  [[nodiscard]] bool Open(const std::string& path, DWORD* code, size_t windowBytes = kWindowBytes);

  size_t Size() const { return size_; }

  // The `length` bytes from `offset`, where offset + length <= Size(); null when their view
  // could not be mapped.
  const char* At(size_t offset, size_t length) {
    if (offset >= viewStart_ && length <= viewSize_ && offset - viewStart_ <= viewSize_ - length)
      return view_ + (offset - viewStart_);
    return Map(offset, length);
  }

  // Why the last view could not be mapped: "not enough memory (error 8) for a view of 64 MB at
  // byte 1073741824".
  const std::string& Problem() const { return problem_; }

  // Releases the view and the file, as the destructor does; a file mapped cannot be replaced.
  void Close();

 private:
  const char* Map(size_t offset, size_t length);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void* mapped_ = nullptr;  // the view of the file, to unmap; null for memory
  const char* view_ = nullptr;
  size_t viewStart_ = 0, viewSize_ = 0;
  size_t size_ = 0;
  size_t window_ = kWindowBytes;
  std::string problem_;
};
