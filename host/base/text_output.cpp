/*
 * Gathers formatted text in one string and hands it to the FILE in a single fwrite once 64 KB or
 * more are waiting, or at Flush. A short write sets a flag that nothing here clears, so a later
 * Flush still reports it.
 */
#include "text_output.h"

#include <cstdarg>

namespace {

constexpr size_t kPiece = 1 << 16;  // bytes written at once

}  // namespace

void TextOutput::Printf(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof line) {
    buffer_.append(line, static_cast<size_t>(length));
  } else {
    size_t at = buffer_.size();
    buffer_.resize(at + static_cast<size_t>(length) + 1);
    // The first pass used up args, so the list is started afresh for the second.
    va_start(args, format);
    std::vsnprintf(&buffer_[at], static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    buffer_.pop_back();  // the terminator
  }
  WriteIfFull();
}

void TextOutput::Write(const std::string& text) {
  buffer_ += text;
  WriteIfFull();
}

void TextOutput::WriteIfFull() {
  if (buffer_.size() < kPiece) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), to_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

bool TextOutput::Flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), to_) != buffer_.size())
    failed_ = true;
  buffer_.clear();
  if (std::fflush(to_) != 0) failed_ = true;
  return !failed_;
}
