// FileBytes: the spans of a file mapped a window at a time are its bytes, wherever a span lies
// against the windows, and the file is released when it is closed.
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_paths.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

// Bytes that differ at every offset of a window, so that a span taken from the wrong place
// shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

TEST(FileBytesTest, EverySpanIsTheFilesBytesWhereverItLiesAgainstTheWindows) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const size_t kWindow = 64 << 10;  // the smallest there is
  const size_t size = 5 * kWindow + 1234;
  std::string path = JoinPath(folder.Path(), "bytes.bin");
  std::string expected = Pattern(size);
  WriteFile(path, expected);

  FileBytes file;
  DWORD code = 0;
  ASSERT_TRUE(file.Open(path, &code, kWindow)) << code;
  ASSERT_EQ(size, file.Size());
  struct Span {
    const char* what;
    size_t offset, length;
  } spans[] = {
      {"the first bytes", 0, 16},
      {"inside the first window", 1000, 3000},
      {"up to a window's end", kWindow - 10, 10},
      {"across a window's end", kWindow - 3, 6},
      {"back in an earlier window", 17, 5},
      {"longer than a window", kWindow / 2, 2 * kWindow + 77},
      {"across two windows' ends", kWindow - 1, 2 * kWindow + 2},
      {"the last byte", size - 1, 1},
      {"nothing at the end", size, 0},
      {"the whole file", 0, size},
  };
  for (const Span& s : spans) {
    const char* at = file.At(s.offset, s.length);
    ASSERT_NE(nullptr, at) << s.what << ": " << file.Problem();
    EXPECT_EQ(0, std::memcmp(at, expected.data() + s.offset, s.length)) << s.what;
  }
  file.Close();
  // Closed, the file is released: it can go.
  EXPECT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
}

TEST(FileBytesTest, AnEmptyFileAndMemoryHaveTheirBytesToo) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "empty.bin");
  WriteFile(path, "");
  FileBytes empty;
  DWORD code = 0;
  ASSERT_TRUE(empty.Open(path, &code)) << code;
  EXPECT_EQ(0u, empty.Size());
  EXPECT_NE(nullptr, empty.At(0, 0));

  const char text[] = "a scene in memory";
  FileBytes memory(text, sizeof text);
  ASSERT_NE(nullptr, memory.At(2, 5));
  EXPECT_EQ("scene", std::string(memory.At(2, 5), 5));

  FileBytes missing;
  EXPECT_FALSE(missing.Open(JoinPath(folder.Path(), "none.bin"), &code));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), code);
}

}  // namespace
