// Text for a FILE, formatted into memory and written in large pieces. The C runtime's printf
// hands a FILE one character at a time, each through the FILE's lock, which costs more than the
// formatting itself for a long listing.
#pragma once

#include <cstdio>
#include <string>

class TextOutput {
 public:
  explicit TextOutput(FILE* to) : to_(to) {}
  ~TextOutput() { Flush(); }
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Formats as the C runtime of this build does: mingw's own printf, which knows %zu.
  void Printf(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
  void Write(const std::string& text);
  // Writes what is buffered and flushes the FILE; false when the FILE refused any of the text,
  // now or before.
  bool Flush();

 private:
  void WriteIfFull();

  FILE* to_;
  std::string buffer_;
  bool failed_ = false;
};
