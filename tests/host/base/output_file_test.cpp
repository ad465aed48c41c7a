// Files written whole or not at all: each system call of a write fails in turn, and each time the
// old file stays as it was, no temporary file is left, and the error names the file and reason.
#include "output_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host_paths.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

// The system's calls, counted; the one numbered `failAt` fails with `code` instead.
class FailingCalls : public FileCalls {
 public:
  int failAt = -1;
  DWORD code = ERROR_DISK_FULL;
  std::vector<std::string> made;

  HANDLE Create(const std::wstring& path) override {
    if (Fails("create")) return INVALID_HANDLE_VALUE;
    return FileCalls::Create(path);
  }
  bool Write(HANDLE file, const void* data, DWORD size) override {
    return !Fails("write") && FileCalls::Write(file, data, size);
  }
  bool WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) override {
    return !Fails("write at") && FileCalls::WriteAt(file, offset, data, size);
  }
  bool Flush(HANDLE file) override { return !Fails("flush") && FileCalls::Flush(file); }
  bool Close(HANDLE file) override {
    // A failed close still closes, as the system's does.
    bool fails = Fails("close");
    return FileCalls::Close(file) && !fails;
  }
  bool Rename(const std::wstring& from, const std::wstring& to) override {
    return !Fails("rename") && FileCalls::Rename(from, to);
  }

 private:
  bool Fails(const char* call) {
    made.push_back(call);
    if (static_cast<int>(made.size()) - 1 != failAt) return false;
    SetLastError(code);
    return true;
  }
};

// Two and a half pieces of the writer's 1 MiB, so that a write fails first, in the middle and last.
std::string Payload() {
  std::string bytes((5 << 20) / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  return bytes;
}

// Written as the EXR writer does: the bytes, then the table at their start once more.
bool WriteWithTable(const std::string& path, const std::string& payload, FileCalls* calls,
                    std::string* error) {
  OutputFile file(path, calls);
  if (file.Open() && file.Write(payload.data(), payload.size()) && file.Overwrite(0, "TABLE", 5) &&
      file.Commit())
    return true;
  *error = file.Error();
  return false;
}

TEST(OutputFileTest, EachCallThatFailsLeavesTheOldFileAndNoTemporary) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "picture.png");
  std::string payload = Payload();

  FailingCalls counting;
  std::string error;
  ASSERT_TRUE(WriteWithTable(path, payload, &counting, &error)) << error;
  ASSERT_EQ("TABLE" + payload.substr(5), ReadBytes(path));
  const std::vector<std::string> calls = {"create",   "write", "write", "write",
                                          "write at", "flush", "close", "rename"};
  ASSERT_EQ(calls, counting.made);
  Failure failure;
  ASSERT_TRUE(WriteWholeFile(path, payload.data(), payload.size(), &failure)) << failure.message;
  ASSERT_EQ(payload, ReadBytes(path));

  const std::map<std::string, std::string> said = {
      {"create", "cannot create the file"}, {"write", "cannot write"},
      {"write at", "cannot write"},         {"flush", "cannot write"},
      {"close", "cannot write"},            {"rename", "cannot put the finished file in place"}};
  for (bool before : {true, false}) {
    for (size_t k = 0; k < calls.size(); ++k) {
      SCOPED_TRACE(calls[k] + " number " + std::to_string(k) +
                   (before ? ", over an old file" : ", no file before"));
      DeleteFileA(path.c_str());
      if (before) std::ofstream(path, std::ios::binary) << "old";
      FailingCalls failing;
      failing.failAt = static_cast<int>(k);
      EXPECT_FALSE(WriteWithTable(path, payload, &failing, &error));
      EXPECT_EQ(path + ": " + said.at(calls[k]) + ": disk full (error 112)", error);
      if (before) {
        EXPECT_EQ("old", ReadBytes(path));
        EXPECT_EQ(std::vector<std::string>{"picture.png"}, FilesIn(folder.Path()));
      } else {
        EXPECT_EQ(std::vector<std::string>{}, FilesIn(folder.Path()));
      }
    }
  }
}

TEST(OutputFileTest, AStreamIsWrittenWholeOnCommitAndNotAtAllOtherwise) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "scene.orv");
  std::ofstream(path, std::ios::binary) << "old";
  {
    OutputFile file(path);
    ASSERT_TRUE(file.Open()) << file.Error();
    ASSERT_TRUE(file.Write("new ", 4));
    EXPECT_EQ("old", ReadBytes(path)) << "the target changed before the commit";
    // Going out of scope without a commit, as a writer does when it stops on an error.
  }
  EXPECT_EQ("old", ReadBytes(path));
  EXPECT_EQ(std::vector<std::string>{"scene.orv"}, FilesIn(folder.Path()));

  OutputFile file(path);
  ASSERT_TRUE(file.Open()) << file.Error();
  for (const char* block : {"one ", "two ", "three"}) ASSERT_TRUE(file.Write(block, strlen(block)));
  ASSERT_TRUE(file.Overwrite(4, "TWO", 3));
  ASSERT_TRUE(file.Write("!", 1));
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_EQ("one TWO three!", ReadBytes(path)) << "an overwrite moved the end";
  EXPECT_EQ(std::vector<std::string>{"scene.orv"}, FilesIn(folder.Path()));
}

TEST(OutputFileTest, AFailedWriteRefusesTheRestAndTheCommit) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string path = JoinPath(folder.Path(), "frame.exr");
  FailingCalls failing;
  failing.failAt = 2;  // the second block
  OutputFile file(path, &failing);
  ASSERT_TRUE(file.Open());
  EXPECT_TRUE(file.Write("a", 1));
  EXPECT_FALSE(file.Write("b", 1));
  EXPECT_FALSE(file.Write("c", 1));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(path + ": cannot write: disk full (error 112)", file.Error());
  EXPECT_EQ((std::vector<std::string>{"create", "write", "write"}), failing.made)
      << "calls were made after the failure";
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(folder.Path()));
}

// A target that is a folder, or a file marked read-only (what Wine reports for a file without
// write permission, which root could still replace), is refused before anything is written and
// again just before the rename, and stays as it was, its mark kept.
TEST(OutputFileTest, AFolderOrAReadOnlyFileIsNoTarget) {
  const struct {
    const char* what;
    bool folder;
    bool markedAtOpen;  // read-only from the start, or only once the bytes are written
    const char* cause;
  } cases[] = {
      {"folder", true, true, "it is a folder; name the file to write"},
      {"read-only file", false, true, "the file is marked read-only; it is left as it is"},
      {"file made read-only while written", false, false,
       "the file is marked read-only; it is left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ASSERT_TRUE(folder.Created());
    std::string path = JoinPath(folder.Path(), "scene.json");
    std::wstring wide(path.begin(), path.end());
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    } else {
      std::ofstream(path, std::ios::binary) << "old";
      if (c.markedAtOpen) {
        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
      }
    }
    OutputFile file(path);
    bool opened = file.Open();
    EXPECT_EQ(!c.markedAtOpen, opened);
    if (opened) {
      ASSERT_TRUE(file.Write("new", 3));
      ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
      EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(path + ": " + c.cause, file.Error());
    EXPECT_EQ(std::vector<std::string>{"scene.json"}, FilesIn(folder.Path()));
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (c.folder) {
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
      RemoveDirectoryA(path.c_str());
    } else {
      EXPECT_EQ("old", ReadBytes(path));
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
      SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

}  // namespace
