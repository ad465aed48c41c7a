// What a render farm needs of the host, run as a farm task runs it: modules from a folder named
// on the command line, a render that refuses a scene whose classes are missing, a record of each
// frame as soon as its files are in place, and the contact sheet made afterwards from a folder
// of frames, the same picture a one-machine render makes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "host_paths.h"
#include "output_file.h"
#include "png_file.h"
#include "run_host.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

const char kScene[] = R"({
  "image": {"width": 32, "height": 24, "samples": 1},
  "frames": {"start": 0, "end": 65},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "textures": {
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti",
               "params": {"mask": "ramp", "MaterialID": 5,
                          "Threshold": {"keys": [[0, 0.9], [65, 0.1]]}}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"}]
})";

class FarmHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    scene = JoinPath(scratch.Path(), "scene.json");
    WriteFile(scene, kScene);
  }
  RunResult Host(const std::string& args) {
    RunResult run = RunHost(args, scratch.Path());
    EXPECT_EQ("", run.problem);
    return run;
  }
  std::string File(const TempFolder& folder, const char* name) {
    return ReadBytes(JoinPath(folder.Path(), name));
  }

  TempFolder scratch;
  std::string scene;
};

TEST_F(FarmHostTest, PluginsComeFromTheFolderNamedOnTheCommandLine) {
  TempFolder onlyMaps, both;
  std::string plugins = DefaultPluginFolder();
  for (const char* module : {"stdmaps.dlt", "orvanti.dlt"}) {
    std::string from = JoinPath(plugins, module);
    ASSERT_TRUE(CopyFileA(from.c_str(), JoinPath(both.Path(), module).c_str(), FALSE)) << from;
  }
  std::string maps = JoinPath(plugins, "stdmaps.dlt");
  ASSERT_TRUE(CopyFileA(maps.c_str(), JoinPath(onlyMaps.Path(), "stdmaps.dlt").c_str(), FALSE));

  struct Case {
    std::string args;
    int exitCode;
    const char* outPart;
    const char* errPart;
  };
  const Case cases[] = {
      {"plugins --plugins " + Quoted(onlyMaps.Path()), 0, "stdmaps.dlt", ""},
      {"--plugins " + Quoted(onlyMaps.Path()) + " info " + Quoted(scene), 1, "",
       "unknown texture class \"Orvanti\""},
      {"info " + Quoted(scene) + " --plugins " + Quoted(both.Path()), 0, "missing classes: none",
       ""},
      {"render " + Quoted(scene) + " --frames 0 --out " + Quoted(scratch.Path()) + " --plugins " +
           Quoted(onlyMaps.Path()),
       1, "", "unknown texture class \"Orvanti\""},
      {"info " + Quoted(scene) + " --plugins", 2, "", "--plugins needs a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host " + c.args);
    RunResult run = Host(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << "out:\n" << run.out << "err:\n" << run.err;
    EXPECT_NE(run.out.find(c.outPart), std::string::npos) << "out:\n" << run.out;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << "err:\n" << run.err;
  }
  EXPECT_TRUE(File(scratch, "beauty_0000.png").empty()) << "a failed render wrote a picture";
}

TEST_F(FarmHostTest, StrictRefusesAMissingClassBeforeRenderingAnything) {
  std::string binary = JoinPath(scratch.Path(), "scene.orv");
  ASSERT_EQ(0, Host("save " + Quoted(scene) + " " + Quoted(binary)).exitCode);
  // The Orvanti class ID's first word changed: a class that no module offers.
  std::string bytes = ReadBytes(binary);
  const std::string id("\x2c\x54\xbf\x28", 4);
  for (size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 4))
    bytes[at] = '\x2d';
  WriteFile(binary, bytes);

  TempFolder strict, lenient;
  RunResult run = Host("render " + Quoted(binary) + " --frames 0 --strict --out " +
                       Quoted(strict.Path()));
  // The machine lacks the module: another machine may have it.
  EXPECT_EQ(4, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos,
            run.err.find("--strict: the scene uses classes that no module in"))
      << run.err;
  EXPECT_NE(std::string::npos, run.err.find("(0x28bf542d, 0x27ea524f)")) << run.err;
  EXPECT_TRUE(File(strict, "beauty_0000.png").empty());

  run = Host("render " + Quoted(binary) + " --frames 0 --out " + Quoted(lenient.Path()));
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_FALSE(File(lenient, "beauty_0000.png").empty());

  // host info, as a farm checks a scene before it submits: the same refusal with --strict,
  // after the listing; the listing alone without it.
  run = Host("info " + Quoted(binary) + " --strict");
  EXPECT_EQ(4, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("--strict: the scene uses classes that no module in"))
      << run.err;
  EXPECT_NE(std::string::npos, run.out.find("missing classes, ")) << run.out;
  run = Host("info " + Quoted(binary));
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(0, Host("info " + Quoted(scene) + " --strict").exitCode);
}

TEST_F(FarmHostTest, ContactSheetOfAFolderIsTheRenderersOwnSheet) {
  TempFolder all, lastTwo;
  RunResult run = Host("render " + Quoted(scene) + " --out " + Quoted(all.Path()));
  ASSERT_EQ(0, run.exitCode) << run.err;
  run = Host("render " + Quoted(scene) + " --frames 64-65 --contact-sheet --out " +
             Quoted(lastTwo.Path()));
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::string expected = File(lastTwo, "contact_sheet.png");
  ASSERT_FALSE(expected.empty());

  // Two frames alone: one sheet, byte for byte the one host render made.
  run = Host("contact-sheet " + Quoted(lastTwo.Path()));
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("contact sheet of frames 64 to 65")) << run.out;
  EXPECT_EQ(expected, File(lastTwo, "contact_sheet.png"));

  // 66 frames: a page of 64 and a page of the last two, which is that same sheet.
  run = Host("contact-sheet " + Quoted(all.Path()));
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_FALSE(File(all, "contact_sheet_0000-0063.png").empty()) << run.out;
  EXPECT_EQ(expected, File(all, "contact_sheet_0064-0065.png")) << run.out;
  EXPECT_TRUE(File(all, "contact_sheet.png").empty());

  // A frame with a file missing names it and writes no sheet at all; a name that only looks
  // like a frame's is not one.
  WriteFile(JoinPath(scratch.Path(), "beauty_99999999999.png"), "");
  ASSERT_TRUE(DeleteFileA(JoinPath(lastTwo.Path(), "final_0065.png").c_str()));
  ASSERT_TRUE(DeleteFileA(JoinPath(lastTwo.Path(), "contact_sheet.png").c_str()));
  struct Case {
    std::string args;
    int exitCode;
    const char* errPart;
  };
  const Case cases[] = {
      {"contact-sheet " + Quoted(lastTwo.Path()), 1,
       "frame 65 is not complete: "},
      {"contact-sheet " + Quoted(all.Path()) + " --frames 60-70", 1, "frames 66-70 are missing"},
      {"contact-sheet " + Quoted(JoinPath(scratch.Path(), "absent")), 4, "no such folder"},
      {"contact-sheet " + Quoted(JoinPath(scratch.Path(), "beauty_99999999999.png")), 2,
       "beauty_99999999999.png: is a file, not a folder"},
      {"contact-sheet " + Quoted(scratch.Path()), 1, "no rendered frames"},
      {"contact-sheet", 2, "usage: host contact-sheet DIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host " + c.args);
    run = Host(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
  }
  EXPECT_TRUE(File(lastTwo, "contact_sheet.png").empty());
}

// A picture of noise, different for each seed, so that no two pixels of a block need agree.
Picture8 Noise(int width, int height, int channels, unsigned seed) {
  Picture8 picture(width, height, channels);
  for (unsigned char& byte : picture.bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  return picture;
}

// A 640 x 480 picture's 320 x 240 thumbnail as the sheet must show it: each pixel the rounded
// mean of its 2 x 2 block, or, for the false-colour ids, the block's pixel at (1, 1) unchanged.
Picture8 HalfSize(const Picture8& picture, bool exactColours) {
  Picture8 half(picture.width / 2, picture.height / 2, picture.channels);
  auto at = [&](int x, int y, int k) {
    return picture.bytes[(size_t(y) * picture.width + x) * picture.channels + k];
  };
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x)
      for (int k = 0; k < picture.channels; ++k) {
        int sum = at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, 2 * y + 1, k) +
                  at(2 * x + 1, 2 * y + 1, k);
        half.At(x, y)[k] = static_cast<unsigned char>(
            exactColours ? at(2 * x + 1, 2 * y + 1, k) : (sum + 2) / 4);
      }
  return half;
}

// Frames 4 and 6 of large pictures, frame 5 not there: the sheet's pixels against a computation
// of this test's own, and the gap said.
TEST_F(FarmHostTest, ContactSheetAveragesPicturesKeepsIdColoursAndShowsAGap) {
  TempFolder folder;
  std::vector<SheetRow> rows;
  for (int frame : {4, 6}) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", frame);
    Picture8 beauty = Noise(640, 480, 3, frame * 10 + 1), ids = Noise(640, 480, 3, frame * 10 + 2),
             final = Noise(640, 480, 3, frame * 10 + 3), grey(640, 480, 1);
    for (size_t i = 0; i < grey.bytes.size(); ++i) grey.bytes[i] = i % 3 ? 7 : frame == 4 ? 0 : 9;
    Failure failure;
    for (auto file : {std::make_pair("beauty_", &beauty), std::make_pair("ids_", &ids),
                      std::make_pair("final_", &final), std::make_pair("id_", &grey)})
      ASSERT_TRUE(WritePng(JoinPath(folder.Path(), file.first + std::string(digits) + ".png"),
                           *file.second, &failure))
          << failure.message;
    if (frame == 6) rows.push_back({"frame 5: missing", {}});
    rows.push_back({"frame " + std::to_string(frame),
                    {HalfSize(beauty, false), HalfSize(ids, true), HalfSize(final, false)}});
  }
  Picture8 expected = ContactSheet({"beauty", "id mattes", "final (with effects)"}, rows, {0, 7, 9});
  std::string sheetPath = JoinPath(folder.Path(), "contact_sheet.png");

  RunResult run = Host("contact-sheet " + Quoted(folder.Path()));
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("frame 5 is missing: the sheet shows its row empty"))
      << run.err;
  Picture8 sheet;
  Failure failure;
  ASSERT_TRUE(ReadPng(sheetPath, &sheet, &failure)) << failure.message;
  ASSERT_EQ(expected.width, sheet.width);
  ASSERT_EQ(expected.height, sheet.height);
  EXPECT_TRUE(expected.bytes == sheet.bytes) << "the sheet's pixels are not the thumbnails'";

  // Frames asked for by name must be there: the same gap is an error, and writes no sheet.
  ASSERT_TRUE(DeleteFileA(sheetPath.c_str()));
  const struct {
    const char* frames;
    const char* errPart;
  } cases[] = {{"4-6", "frame 5 is missing"}, {"3-8", "frames 3, 5, 7-8 are missing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    run = Host("contact-sheet " + Quoted(folder.Path()) + " --frames " + c.frames);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.errPart)) << run.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(sheetPath.c_str()));
  }
}

// The lines of a records file, each with its newline; a last line without one stands alone.
std::vector<std::string> RecordLines(const std::string& path) {
  std::string text = ReadBytes(path);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The line a written frame's record must be, from the files as this test finds them.
std::string WrittenLine(const std::string& folder, int frame) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", frame);
  std::string line = "{\"frame\":" + std::to_string(frame) + ",\"state\":\"written\",\"files\":[";
  const char* names[] = {"beauty_N.png", "id_N.png", "ids_N.png", "final_N.png", "frame_N.exr"};
  for (const char* pattern : names) {
    std::string name = pattern;
    name.replace(name.find('N'), 1, digits);
    size_t size = ReadBytes(JoinPath(folder, name)).size();
    line += std::string(pattern == names[0] ? "" : ",") + "{\"name\":\"" + name +
            "\",\"size\":" + std::to_string(size) + "}";
  }
  return line + "]}\n";
}

TEST_F(FarmHostTest, RecordsAreALineAFrameWithItsFilesAndSizesAppendedToTheFile) {
  TempFolder out;
  std::string records = JoinPath(scratch.Path(), "frames.records");
  std::string args = "render " + Quoted(scene) + " --out " + Quoted(out.Path()) + " --records " +
                     Quoted(records);
  RunResult run = Host(args + " --frames 3-5");
  ASSERT_EQ(0, run.exitCode) << run.err;
  // A second render appends its frames to the lines already there.
  run = Host(args + " --frames 9-10");
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::vector<std::string> expected;
  for (int frame : {3, 4, 5, 9, 10}) expected.push_back(WrittenLine(out.Path(), frame));
  EXPECT_EQ(expected, RecordLines(records));

  // Frame 7 cannot be written: frame 6 is recorded, 7 failed, and no frame after it.
  CreateDirectoryA(JoinPath(out.Path(), "final_0007.png").c_str(), nullptr);
  run = Host(args + " --frames 6-8");
  ASSERT_EQ(4, run.exitCode) << run.err;
  std::vector<std::string> lines = RecordLines(records);
  ASSERT_EQ(7u, lines.size()) << ReadBytes(records);
  EXPECT_EQ(WrittenLine(out.Path(), 6), lines[5]);
  const std::string failed = "{\"frame\":7,\"state\":\"failed\",\"error\":\"frame 7 not written: ";
  EXPECT_EQ(failed, lines[6].substr(0, failed.size())) << lines[6];
  // The message is a JSON string: the folder's backslashes escaped, one line ending in "}.
  EXPECT_NE(std::string::npos, lines[6].find("\\\\final_0007.png")) << lines[6];
  EXPECT_EQ("\"}\n", lines[6].substr(lines[6].size() - 3)) << lines[6];

  // A records file that cannot be opened stops the render before its first frame.
  TempFolder untouched;
  struct Case {
    std::string records;
    int exitCode;
    const char* errPart;
  } cases[] = {
      {scratch.Path(), 2, "a folder, not a file"},
      {JoinPath(JoinPath(scratch.Path(), "absent"), "r.records"), 4, "cannot open the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    run = Host("render " + Quoted(scene) + " --frames 0 --out " + Quoted(untouched.Path()) +
               " --records " + Quoted(c.records));
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.errPart)) << run.err;
  }
  EXPECT_TRUE(FilesIn(untouched.Path()).empty()) << "a render whose records cannot be written rendered";
}

// A render killed at any moment leaves only whole lines, each the record of a frame whose files
// are there as it says: what a farm task reads after its job was cancelled.
TEST_F(FarmHostTest, ARenderKilledMidwayLeavesWholeRecordsOfFinishedFrames) {
  TempFolder out;
  std::string records = JoinPath(scratch.Path(), "killed.records");
  std::string exe = JoinPath(ExeFolder(), "host.exe");
  std::string commandLine = Quoted(exe) + " render " + Quoted(scene) + " --out " +
                            Quoted(out.Path()) + " --records " + Quoted(records);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  // Killed once a few frames are recorded, long before the 66th.
  for (int wait = 0; wait < 3000 && RecordLines(records).size() < 4; ++wait) Sleep(10);
  TerminateProcess(process.hProcess, 99);
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  std::vector<std::string> lines = RecordLines(records);
  ASSERT_GE(lines.size(), 4u);
  ASSERT_LT(lines.size(), 66u) << "the render finished before it was killed";
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(WrittenLine(out.Path(), static_cast<int>(i)), lines[i]);
}

// Sees the temporary file's name as the writer creates it.
class NamingCalls : public FileCalls {
 public:
  HANDLE Create(const std::wstring& path) override {
    created = path;
    return FileCalls::Create(path);
  }
  std::wstring created;
};

// Several machines write into one shared folder: a temporary file names its machine as well as
// its process, and a write removes only this machine's leftovers of processes that are gone.
TEST(TemporaryFileTest, NamesTheMachineAndLeavesOtherMachinesFilesAlone) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string target = JoinPath(folder.Path(), "beauty_0001.png");
  NamingCalls naming;
  Failure failure;
  ASSERT_TRUE(WriteWholeFile(target, "one", 3, &failure, &naming)) << failure.message;
  std::string created(naming.created.begin(), naming.created.end());
  std::string prefix = target + ".partial-", pid = "-" + std::to_string(GetCurrentProcessId());
  ASSERT_EQ(0u, created.rfind(prefix, 0)) << created;
  ASSERT_GT(created.size(), prefix.size() + pid.size()) << created;
  ASSERT_EQ(pid, created.substr(created.size() - pid.size())) << created;
  std::string machine = created.substr(prefix.size(), created.size() - prefix.size() - pid.size());
  EXPECT_EQ(std::string::npos, machine.find_first_of("-\\/:")) << machine;
  EXPECT_NE("unknown", machine);

  // No process of this machine has this ID (Wine's IDs are multiples of four).
  const std::string gone = "65533";
  const struct {
    std::string suffix;
    bool removed;
  } cases[] = {
      {machine + "-" + gone, true},        // this machine, its process gone
      {gone, true},                        // a host that did not name the machine
      {"farmnode7-" + gone, false},        // another machine: maybe writing now
      {machine + "x-" + gone, false},      // a machine whose name only starts like ours
      {machine + "-notanumber", false},
  };
  for (const auto& c : cases) WriteFile(prefix + c.suffix, "left over");
  ASSERT_TRUE(WriteWholeFile(target, "two", 3, &failure)) << failure.message;
  EXPECT_EQ("two", ReadBytes(target));
  for (const auto& c : cases)
    EXPECT_EQ(c.removed, GetFileAttributesA((prefix + c.suffix).c_str()) == INVALID_FILE_ATTRIBUTES)
        << c.suffix;
}

// Hosts on other machines, or under other Wine servers of this one, can have this process's ID
// and probe a shared output folder at the same moment: names of probes taken by them leave the
// folder writable, and are theirs to remove.
TEST(OutputFolderTest, ProbeNamesTakenByOtherHostsAreNoReasonToFail) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  NamingCalls naming;
  Failure failure;
  ASSERT_TRUE(WriteWholeFile(JoinPath(folder.Path(), "any.png"), "x", 1, &failure, &naming))
      << failure.message;
  std::string created(naming.created.begin(), naming.created.end());
  std::string machineAndPid = created.substr(created.rfind(".partial-") + 9);
  std::vector<std::string> taken = {".write-test-" + std::to_string(GetCurrentProcessId())};
  for (int n = 0; n < 4; ++n)
    taken.push_back(".write-test-" + machineAndPid + "-" + std::to_string(n));
  for (const std::string& name : taken) WriteFile(JoinPath(folder.Path(), name), "taken");

  EXPECT_TRUE(PrepareOutputFolder(folder.Path(), &failure)) << failure.message;
  for (const std::string& name : taken)
    EXPECT_EQ("taken", ReadBytes(JoinPath(folder.Path(), name))) << name;
  taken.push_back("any.png");
  std::vector<std::string> left = FilesIn(folder.Path());
  std::sort(left.begin(), left.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, left) << "the probe was left behind";
}

}  // namespace
