// host.exe: its command line, run as a separate process (exit codes and what it prints), and
// how it is linked.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host_paths.h"
#include "run_host.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

TEST(HostCommandLineTest, ExitCodesAndOutput) {
  TempFolder scratch, modules;
  ASSERT_TRUE(scratch.Created() && modules.Created()) << scratch.Path() << " " << modules.Path();
  std::string fixture = JoinPath(JoinPath(ExeFolder(), "fixtures"), "fake_good.dlt");
  ASSERT_TRUE(CopyFileA(fixture.c_str(), JoinPath(modules.Path(), "fake_good.dlt").c_str(), FALSE))
      << fixture << ", error " << GetLastError();
  std::string quotedModules = "\"" + modules.Path() + "\"";
  TempFolder aborting;
  ASSERT_TRUE(aborting.Created());
  std::string abortingFixture = JoinPath(JoinPath(ExeFolder(), "fixtures"), "fake_abort.dlt");
  ASSERT_TRUE(CopyFileA(abortingFixture.c_str(),
                        JoinPath(aborting.Path(), "fake_abort.dlt").c_str(), FALSE))
      << abortingFixture << ", error " << GetLastError();
  std::string missing = "\"" + JoinPath(scratch.Path(), "absent") + "\"";

  struct Case {
    std::string args;
    int exitCode;
    const char* outPart;
    const char* errPart;
  };
  const Case cases[] = {
      {"", 2, "", "usage: host <command>"},
      {"frobnicate", 2, "", "host: unknown command \"frobnicate\"\nusage: host"},
      {"--help", 0, "usage: host <command>", ""},
      {"help", 0, "usage: host <command>", ""},
      {"plugins " + quotedModules, 0, "fake_good.dlt: fake module fake_good\n", ""},
      {"plugins " + missing, 4, "", "\\absent\" does not exist"},
      {"demo " + missing, 4, "", "\\absent\" does not exist"},
      {"demo " + quotedModules + " extra", 2, "", "usage: host demo [DIR]"},
      {"plugins " + quotedModules + " extra", 2, "", "usage: host"},
      {"plugins", 0, "\\plugins\n", ""},
      {"plugins", 0, "    category       (none)\n    internal name  standard\n", ""},
      // An abort, as a failed assert of the host's ends it: the internal fault's code.
      {"demo \"" + aborting.Path() + "\"", 3, "fake_abort.dlt: fake module fake_abort\n", ""},
      {"demo " + quotedModules, 1, "1 loaded, 0 refused, 1 classes\n",
       "could not make a texture of class fake_good 0"},
      {"demo", 0, "orvanti.dlt: Orvanti Texmap (Quenlow)\n", ""},
      {"demo", 0, "    4   MaterialID   Material ID          int     5        1 to 255    no\n",
       ""},
      {"demo", 0, "    5   Threshold    Intensity Threshold  float   0.75     0 to 1      yes\n",
       ""},
      {"demo", 0, "    1 Orvanti Texture      empty\n", ""},
      // A range longer than the column's usual width widens it for the whole block.
      {"demo", 0, "    3   octaves      Octaves              int     4        1 to 10         no\n",
       ""},
      {"demo", 0, "    4   phase        Phase                float   0        -10000 to 10000 yes\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host " + c.args);
    RunResult run = RunHost(c.args, scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(c.exitCode, run.exitCode) << "out:\n" << run.out << "err:\n" << run.err;
    EXPECT_NE(run.out.find(c.outPart), std::string::npos) << "out:\n" << run.out;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << "err:\n" << run.err;
  }
}

// Every command says what it takes when asked, on stdout with exit 0, and does nothing else:
// no scene is read, no window opened, whatever else the command line holds.
TEST(HostCommandLineTest, EveryCommandHasHelp) {
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  const struct {
    const char* args;
    const char* usage;
    const char* option;  // one line of its options
  } cases[] = {
      {"plugins --help", "usage: host plugins [DIR]\n", "--help "},
      {"demo --help", "usage: host demo [DIR]\n", "--plugins DIR "},
      {"render --help", "usage: host render SCENE [--out DIR]", "--threads N "},
      {"render missing.json --frames 9-1 -h", "usage: host render SCENE", "--contact-sheet "},
      {"save --help", "usage: host save SCENE OUT\n", "--help "},
      {"info --help", "usage: host info SCENE [--strict]\n", "--strict "},
      {"edit missing.json --help", "usage: host edit SCENE [--texture NAME]", "--screenshot FILE.png "},
      {"contact-sheet --help", "usage: host contact-sheet DIR [--frames A-B]\n", "--help "},
      {"matte --help", "usage: host matte FILE.exr [NAME...] [--names TEXT] [--type TYPE]", "--names TEXT "},
      {"help render", "usage: host render SCENE", "--matte-ranks N "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult run = RunHost(c.args, scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(0u, run.out.find(c.usage)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(c.option)) << run.out;
    EXPECT_EQ("", run.err);
  }
  RunResult version = RunHost("--version", scratch.Path());
  EXPECT_EQ(0, version.exitCode);
  EXPECT_EQ("Orvanti host 1.0\n", version.out);
  RunResult unknown = RunHost("help frobnicate", scratch.Path());
  EXPECT_EQ(2, unknown.exitCode);
  EXPECT_EQ(0u, unknown.err.find("host: unknown command \"frobnicate\"\nusage: host")) << unknown.err;
}

// Paths the host prints are built with JoinPath: one separator style each, the folder's own.
TEST(HostPathsTest, JoinPathKeepsTheFolderSeparatorStyle) {
  const struct {
    const char* folder;
    const char* joined;
  } cases[] = {
      {"", "x.png"},
      {"out", "out\\x.png"},
      {"build/demo", "build/demo/x.png"},
      {"build/demo/", "build/demo/x.png"},
      {"C:\\out", "C:\\out\\x.png"},
      {"C:\\out\\", "C:\\out\\x.png"},
      {"Z:\\a/b", "Z:\\a/b\\x.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.joined, JoinPath(c.folder, "x.png")) << c.folder;
}

// The frame's memory model (frame_memory.h) counts on 4 GB of address space, which a 32-bit
// process has only when its executable says it can use addresses above 2 GB.
TEST(HostExecutableTest, IsLinkedLargeAddressAware) {
  std::string exe = JoinPath(ExeFolder(), "host.exe");
  std::string image = ReadBytes(exe);
  ASSERT_GE(image.size(), 0x40u) << exe;
  ASSERT_EQ(0, image.compare(0, 2, "MZ")) << exe;
  uint32_t pe = 0;
  std::memcpy(&pe, image.data() + 0x3C, sizeof pe);
  ASSERT_LE(size_t(pe) + 4 + sizeof(IMAGE_FILE_HEADER), image.size()) << exe;
  ASSERT_EQ(0, image.compare(pe, 4, std::string("PE\0\0", 4))) << exe;
  IMAGE_FILE_HEADER header;
  std::memcpy(&header, image.data() + pe + 4, sizeof header);
  EXPECT_EQ(IMAGE_FILE_MACHINE_I386, header.Machine);
  EXPECT_TRUE(header.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE)
      << "characteristics 0x" << std::hex << header.Characteristics;
}

}  // namespace
