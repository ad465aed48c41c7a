// Files written whole or not at all: a failed write leaves the old file and no temporary one.
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "host_paths.h"
#include "temp_folder.h"

namespace {

TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "picture.png");
  std::ofstream(path) << "old";
  std::string temporary;
  Failure failure;
  EXPECT_FALSE(WriteAtomically(
      path,
      [&temporary](const std::string& t) {
        temporary = t;
        std::ofstream(t) << "half";
        return false;
      },
      &failure));
  EXPECT_EQ(path + ": cannot write the file", failure.message);
  EXPECT_EQ(ExitCode::kEnvironmentFailed, failure.code);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(temporary.c_str())) << temporary;
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ("old", text);
}

}  // namespace
