// `host render` run as a person runs it: the pictures of a good scene, and for bad input one
// clear error, a non-zero exit, nothing rendered and every file left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "exit_code.h"
#include "io/exr_channels.h"
#include "host_paths.h"
#include "run_host.h"
#include "stb_image.h"
#include "temp_folder.h"
#include "test_files.h"
#include "tinyexr.h"

namespace {

// A small scene: a wall of a material with G-buffer id 3, whose diffuse map is an Orvanti
// with a left-to-right gradient as its mask, so the right half of the wall is tagged 5.
const char kGoodScene[] = R"({
  "image": {"width": 32, "height": 24, "samples": 1},
  "frames": {"start": 1, "end": 2},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "textures": {
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti", "params": {"mask": "ramp", "MaterialID": 5, "Threshold": 0.5}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"}],
  "effects": [{"type": "glow", "id": 5, "size": 2}]
})";

TEST(RenderCommandTest, WritesEveryPictureOfEveryFrame) {
  TempFolder scratch, out;
  ASSERT_TRUE(scratch.Created() && out.Created());
  std::string scene = JoinPath(scratch.Path(), "good.json");
  WriteFile(scene, kGoodScene);
  RunResult run = RunHost(
      "render " + Quoted(scene) + " --out " + Quoted(out.Path()) + " --threads 2 --contact-sheet",
      scratch.Path());
  ASSERT_EQ("", run.problem);
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("frame 1: ")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("frame 2: ")) << run.out;
  EXPECT_EQ("", run.err);  // no progress bar: stderr is not a terminal

  std::vector<std::string> files = FilesIn(out.Path());
  for (const char* name : {"beauty_0001.png", "id_0001.png", "ids_0001.png", "final_0001.png",
                           "frame_0001.exr", "final_0002.png", "contact_sheet.png"})
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), name)) << name;
  for (const std::string& name : files) EXPECT_EQ(std::string::npos, name.find("partial")) << name;

  // The id picture holds the exact ids: background 0 around the wall, its left part 3, its
  // right part 5, and the printed counts agree with it.
  int w = 0, h = 0, n = 0;
  unsigned char* ids = stbi_load(JoinPath(out.Path(), "id_0001.png").c_str(), &w, &h, &n, 0);
  ASSERT_NE(nullptr, ids);
  ASSERT_EQ(32, w);
  ASSERT_EQ(24, h);
  EXPECT_EQ(1, n);
  int counts[256] = {};
  for (int y = 0; y < h; ++y) {
    int lastThree = -1, firstFive = w;
    for (int x = 0; x < w; ++x) {
      int id = ids[y * w + x];
      ++counts[id];
      EXPECT_TRUE(id == 0 || id == 3 || id == 5) << "pixel (" << x << ", " << y << "): " << id;
      if (id == 3) lastThree = x;
      if (id == 5 && firstFive == w) firstFive = x;
    }
    EXPECT_LT(lastThree, firstFive) << "row " << y;
  }
  stbi_image_free(ids);
  EXPECT_GT(counts[3], 0);
  EXPECT_GT(counts[5], 0);
  std::string idCounts = "pixels per id: 0: " + std::to_string(counts[0]) +
                         ", 3: " + std::to_string(counts[3]) + ", 5: " + std::to_string(counts[5]) +
                         "\n";
  EXPECT_NE(std::string::npos, run.out.find(idCounts)) << run.out;
  // Each frame's line gives its whole time, made of its render and its files after it.
  for (int frame : {1, 2}) {
    double whole = -1, render = -1, effects = -1, files = -1;
    size_t at = run.out.find("frame " + std::to_string(frame) + ": ");
    ASSERT_NE(std::string::npos, at) << run.out;
    ASSERT_EQ(4, std::sscanf(run.out.c_str() + at,
                             "frame %*d: %lf s (render %lf s, effects %lf s, pictures and files %lf s)",
                             &whole, &render, &effects, &files))
        << run.out;
    EXPECT_NEAR(whole, render + files, 0.0101) << run.out;
    EXPECT_LE(effects, files) << run.out;
  }

  EXRVersion version;
  EXRHeader header;
  InitEXRHeader(&header);
  std::string exr = JoinPath(out.Path(), "frame_0001.exr");
  ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRVersionFromFile(&version, exr.c_str()));
  const char* err = nullptr;
  ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRHeaderFromFile(&header, &version, exr.c_str(), &err));
  std::string names;
  for (int i = 0; i < header.num_channels; ++i) names += std::string(header.channels[i].name) + " ";
  std::string mattes;
  for (const char* type : {"CryptoGBufferId", "CryptoMaterial", "CryptoObject"})
    for (const char* layer : {"00", "01", "02"})
      for (const char* c : {".A ", ".B ", ".G ", ".R "}) mattes += type + (layer + std::string(c));
  EXPECT_EQ("A B " + mattes + "G R final.A final.B final.G final.R id ", names);
  FreeEXRHeader(&header);
}

// The EXR's compression is a choice: the header says which, every channel reads back the same
// as the default's, and only the default's bytes are those of a render without the option.
TEST(RenderCommandTest, TheExrsCompressionIsAChoiceThatKeepsEveryValue) {
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  std::string scene = JoinPath(scratch.Path(), "good.json");
  WriteFile(scene, kGoodScene);
  const struct {
    const char* options;
    int fileCode;
  } cases[] = {
      {"", TINYEXR_COMPRESSIONTYPE_ZIP},
      {"--exr-compression zip --exr-zlib-level 1", TINYEXR_COMPRESSIONTYPE_ZIP},
      {"--exr-compression zip --exr-zlib-level 9", TINYEXR_COMPRESSIONTYPE_ZIP},
      {"--exr-compression zips", TINYEXR_COMPRESSIONTYPE_ZIPS},
      {"--exr-compression none", TINYEXR_COMPRESSIONTYPE_NONE},
  };
  std::map<std::string, std::vector<float>> reference;
  std::string referenceBytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TempFolder out;
    ASSERT_TRUE(out.Created());
    RunResult run = RunHost("render " + Quoted(scene) + " --frames 1 --out " + Quoted(out.Path()) +
                                " " + c.options,
                            scratch.Path());
    ASSERT_EQ("", run.problem);
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::string exr = JoinPath(out.Path(), "frame_0001.exr");
    EXRVersion version;
    EXRHeader header;
    InitEXRHeader(&header);
    const char* err = nullptr;
    ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRVersionFromFile(&version, exr.c_str()));
    ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRHeaderFromFile(&header, &version, exr.c_str(), &err));
    EXPECT_EQ(c.fileCode, header.compression_type);
    FreeEXRHeader(&header);
    auto channels = ReadExrChannels(exr);
    std::string bytes = ReadBytes(exr);
    if (reference.empty()) {
      ASSERT_EQ(45u, channels.size());
      reference = channels, referenceBytes = bytes;
      continue;
    }
    EXPECT_TRUE(reference == channels);
    // Level 1 is the default's; any other compression or level makes other bytes.
    EXPECT_EQ(std::string(c.options) == "--exr-compression zip --exr-zlib-level 1",
              bytes == referenceBytes);
  }

  const struct {
    const char* options;
    const char* said;
  } wrong[] = {
      {"--exr-compression piz", "--exr-compression \"piz\": expected none, zip or zips\n"},
      {"--exr-compression", "--exr-compression needs a value\n"},
      {"--exr-zlib-level 10", "--exr-zlib-level \"10\": expected a whole number from 1 to 9\n"},
      {"--exr-zlib-level 0x3", "--exr-zlib-level \"0x3\": expected a whole number from 1 to 9\n"},
      {"--exr-compression none --exr-zlib-level 3",
       "--exr-zlib-level: --exr-compression none stores the blocks as they are\n"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.options);
    TempFolder out;
    ASSERT_TRUE(out.Created());
    RunResult run = RunHost("render " + Quoted(scene) + " --frames 1 --out " + Quoted(out.Path()) +
                                " " + w.options,
                            scratch.Path());
    EXPECT_EQ(static_cast<int>(ExitCode::kCommandLineWrong), run.exitCode);
    EXPECT_EQ(0u, run.err.find(std::string("host render: ") + w.said)) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, FilesIn(out.Path()));
  }
}

// A camera that moves and textures whose values change from frame to frame: a frame's files
// hold its own camera and pictures, not those of the frame set up while they are written.
const char kAnimatedScene[] = R"({
  "image": {"width": 48, "height": 32, "samples": 2},
  "frames": {"start": 1, "end": 6},
  "camera": {"position": {"keys": [[1, [0, 0, 5]], [6, [3, 1, 4]]]}, "target": [0, 0, 0],
             "fov": {"keys": [[1, 40], [6, 55]]}},
  "textures": {
    "squares": {"class": "Checker", "params": {"color1": {"keys": [[1, [0, 0, 0]], [6, [1, 0.5, 0]]]},
                                               "tiling": {"keys": [[1, 2], [6, 9]]}}},
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti", "params": {"map": "squares", "mask": "ramp", "MaterialID": 5,
                                              "Threshold": {"keys": [[1, 0.1], [6, 0.9]]}}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"},
              {"shape": "sphere", "center": [0.5, 0, 0.5], "radius": 0.4, "material": "wall"}],
  "effects": [{"type": "glow", "id": 5, "size": 2}]
})";

// Frames whose files are written while the next ones render, on many threads, give the files
// that one thread writing one after another gives, byte for byte, and the same report.
TEST(RenderCommandTest, ManyThreadsWriteTheFilesThatOneWrites) {
  const struct {
    const char* what;
    const char* scene;
  } cases[] = {{"still", kGoodScene}, {"animated camera and textures", kAnimatedScene}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder scratch, one, many;
    ASSERT_TRUE(scratch.Created() && one.Created() && many.Created());
    std::string scene = JoinPath(scratch.Path(), "good.json");
    WriteFile(scene, c.scene);
    std::string args = "render " + Quoted(scene) + " --frames 1-6 --contact-sheet --out ";
    RunResult serial = RunHost(args + Quoted(one.Path()) + " --threads 1", scratch.Path());
    RunResult parallel = RunHost(args + Quoted(many.Path()) + " --threads 15", scratch.Path());
    ASSERT_EQ(0, serial.exitCode) << serial.err;
    ASSERT_EQ(0, parallel.exitCode) << parallel.err;
    std::vector<std::string> files = FilesIn(one.Path());
    ASSERT_EQ(6 * 5 + 1, files.size());
    ASSERT_EQ(files, FilesIn(many.Path()));
    for (const std::string& name : files)
      EXPECT_TRUE(ReadBytes(JoinPath(one.Path(), name)) == ReadBytes(JoinPath(many.Path(), name)))
          << name;
    // The frames differ from each other, so that a frame's files holding another's would show.
    EXPECT_FALSE(ReadBytes(JoinPath(one.Path(), "frame_0001.exr")) ==
                 ReadBytes(JoinPath(one.Path(), "frame_0002.exr")));
    // The render times and the folders differ; the rest of every frame's line must not.
    auto withoutTimes = [](std::string text) {
      text = text.substr(0, text.find("pictures in"));
      for (size_t at; (at = text.find(" s); ")) != std::string::npos;) {
        size_t colon = text.rfind(": ", text.rfind(" s (render", at));
        text.erase(colon, at + 4 - colon);
      }
      return text;
    };
    EXPECT_EQ(withoutTimes(serial.out), withoutTimes(parallel.out));
  }
}

// A file that cannot be written (a folder, or a file marked read-only, stands where frame 3's
// final picture goes) names its frame and stops the render: the frames before it are whole on
// disk and reported, nothing of frame 3 is reported, no frame after it is, and no temporary file
// is left. The command line named only the folder: either is a failure of the environment.
TEST(RenderCommandTest, AFrameThatCannotBeWrittenStopsTheFramesAfterIt) {
  for (bool folder : {true, false})
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string(folder ? "folder" : "read-only file") + ", threads " + threads);
    TempFolder scratch, out;
    ASSERT_TRUE(scratch.Created() && out.Created());
    std::string scene = JoinPath(scratch.Path(), "good.json");
    WriteFile(scene, kGoodScene);
    std::string blocker = JoinPath(out.Path(), "final_0003.png");
    if (folder) {
      ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    } else {
      WriteFile(blocker, "kept");
      ASSERT_TRUE(SetFileAttributesA(blocker.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    RunResult run = RunHost("render " + Quoted(scene) + " --frames 1-40 --threads " + threads +
                                " --out " + Quoted(out.Path()),
                            scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(static_cast<int>(ExitCode::kEnvironmentFailed), run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("frame 3 not written: ")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("final_0003.png")) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("frame 2: ")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("frame 3: ")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("pictures in")) << run.out;
    std::vector<std::string> files = FilesIn(out.Path());
    for (const char* name : {"beauty_0001.png", "frame_0001.exr", "final_0002.png", "frame_0002.exr"})
      EXPECT_NE(files.end(), std::find(files.begin(), files.end(), name)) << name;
    int later = 0;
    for (const std::string& name : files) {
      EXPECT_EQ(std::string::npos, name.find("partial")) << name;
      int frame = std::atoi(name.substr(name.find('_') + 1).c_str());
      later += frame > 3;
      // Whatever was written is whole: every picture reads back.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".png" && name != "final_0003.png") {
        int w = 0, h = 0, n = 0;
        EXPECT_TRUE(stbi_info(JoinPath(out.Path(), name).c_str(), &w, &h, &n)) << name;
      }
    }
    // At most the frames in flight beside frame 3 got any of their files out.
    EXPECT_LT(later, 5 * 9) << ::testing::PrintToString(files);
    if (folder) {
      RemoveDirectoryA(blocker.c_str());
    } else {
      EXPECT_EQ("kept", ReadFile(blocker));
      SetFileAttributesA(blocker.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

// Of several frames whose files cannot be written, the first is the one named, whichever of its
// files fails and whatever fails after it, on one thread and on several: the frames before it
// are reported and whole, and of those after it only the one in flight beside it may have begun.
TEST(RenderCommandTest, TheFirstFrameThatFailsIsTheOneNamed) {
  const struct {
    const char* what;
    std::vector<std::string> blocked;
    int named;
  } cases[] = {
      {"the first frame's first file", {"frame_0001.exr"}, 1},
      {"an EXR, and a later frame's picture", {"frame_0003.exr", "final_0005.png"}, 3},
      {"every file of a frame, and a picture before it",
       {"beauty_0004.png", "id_0004.png", "ids_0004.png", "final_0004.png", "frame_0004.exr",
        "ids_0002.png"},
       2},
  };
  for (const auto& c : cases)
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string(c.what) + ", threads " + threads);
    TempFolder scratch, out;
    ASSERT_TRUE(scratch.Created() && out.Created());
    std::string scene = JoinPath(scratch.Path(), "good.json");
    WriteFile(scene, kGoodScene);
    for (const std::string& name : c.blocked)
      ASSERT_TRUE(CreateDirectoryA(JoinPath(out.Path(), name).c_str(), nullptr));
    RunResult run = RunHost("render " + Quoted(scene) + " --frames 1-30 --threads " + threads +
                                " --out " + Quoted(out.Path()),
                            scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(static_cast<int>(ExitCode::kEnvironmentFailed), run.exitCode) << run.err;
    std::string named = "host: frame " + std::to_string(c.named) + " not written: ";
    EXPECT_EQ(0u, run.err.find(named)) << run.err;
    bool namesItsFile = false;
    for (const std::string& name : c.blocked)
      namesItsFile |= std::atoi(name.substr(name.find('_') + 1).c_str()) == c.named &&
                      run.err.find(name) != std::string::npos;
    EXPECT_TRUE(namesItsFile) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    for (int frame = 1; frame <= 30; ++frame)
      EXPECT_EQ(frame < c.named, run.out.find("frame " + std::to_string(frame) + ": ") !=
                                     std::string::npos)
          << frame << "\n" << run.out;
    for (const std::string& name : FilesIn(out.Path())) {
      if (std::find(c.blocked.begin(), c.blocked.end(), name) != c.blocked.end()) continue;
      EXPECT_EQ(std::string::npos, name.find("partial")) << name;
      int frame = std::atoi(name.substr(name.find('_') + 1).c_str());
      EXPECT_LE(frame, c.named + 1) << name << ": a frame began after the one that failed";
    }
    for (const std::string& name : c.blocked)
      RemoveDirectoryA(JoinPath(out.Path(), name).c_str());
  }
}

// A render killed outright leaves its temporary files; the next render of the same pictures
// removes those of processes that are gone, and leaves a running writer's and other files alone.
TEST(RenderCommandTest, RemovesTemporaryFilesThatAnEndedRenderLeftBehind) {
  TempFolder scratch, out;
  ASSERT_TRUE(scratch.Created() && out.Created());
  std::string scene = JoinPath(scratch.Path(), "good.json");
  WriteFile(scene, kGoodScene);
  // Process ids are multiples of 4, so 999999 names no process.
  std::string running = std::to_string(GetCurrentProcessId());
  const struct {
    const char* name;
    bool kept;
  } files[] = {
      {"beauty_0001.png.partial-999999", false},   {"frame_0002.exr.partial-999999", false},
      {"contact_sheet.png.partial-999999", false}, {"notes.txt.partial-999999", true},
      {"beauty_0001.png.partial-x", true},
  };
  for (const auto& f : files) WriteFile(JoinPath(out.Path(), f.name), "half");
  std::string live = "final_0001.png.partial-" + running;
  WriteFile(JoinPath(out.Path(), live), "half");

  RunResult run = RunHost(
      "render " + Quoted(scene) + " --out " + Quoted(out.Path()) + " --frames 1-2 --contact-sheet",
      scratch.Path());
  ASSERT_EQ("", run.problem);
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::vector<std::string> left = FilesIn(out.Path());
  for (const auto& f : files)
    EXPECT_EQ(f.kept, std::find(left.begin(), left.end(), f.name) != left.end()) << f.name;
  EXPECT_NE(left.end(), std::find(left.begin(), left.end(), live)) << live;
}

// The lock files of renders in `folder`.
std::vector<std::string> LocksIn(const std::string& folder) {
  std::vector<std::string> locks;
  for (const std::string& name : FilesIn(folder))
    if (name.rfind(".render-", 0) == 0) locks.push_back(name);
  return locks;
}

// A render holds the frames it writes: another render into the folder with frames in common is
// refused, naming the holder, while one of other frames goes on (as a farm's tasks do); once the
// holder is killed outright, its lock is taken over by the next render. A lock file that nobody
// holds (a render killed on another machine left it) is taken over too.
TEST(RenderCommandTest, ARenderHoldsItsFramesAgainstAnotherInTheFolder) {
  TempFolder scratch, out;
  ASSERT_TRUE(scratch.Created() && out.Created());
  std::string scene = JoinPath(scratch.Path(), "good.json");
  WriteFile(scene, kGoodScene);
  std::string render = "render " + Quoted(scene) + " --threads 1 --out " + Quoted(out.Path());

  // The holder, run as a person runs it, until the test ends it.
  std::string exe = JoinPath(ExeFolder(), "host.exe");
  std::string commandLine = Quoted(exe) + " " + render + " --frames 1-5000";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = InheritableFile(JoinPath(scratch.Path(), "holder.txt"));
  PROCESS_INFORMATION holder = {};
  ASSERT_TRUE(CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &holder));
  CloseHandle(startup.hStdOutput);
  struct EndHolder {
    PROCESS_INFORMATION& p;
    ~EndHolder() {
      TerminateProcess(p.hProcess, 99);
      WaitForSingleObject(p.hProcess, 30000);
      CloseHandle(p.hThread);
      CloseHandle(p.hProcess);
    }
  } endHolder{holder};
  // Rendering: its lock is there and its first frame's files are written.
  std::string firstExr = JoinPath(out.Path(), "frame_0001.exr");
  for (int wait = 0; wait < 600 && GetFileAttributesA(firstExr.c_str()) == INVALID_FILE_ATTRIBUTES;
       ++wait)
    Sleep(50);
  ASSERT_EQ(1u, LocksIn(out.Path()).size()) << ReadFile(JoinPath(scratch.Path(), "holder.txt"));
  std::string heldLock = LocksIn(out.Path())[0];

  const struct {
    const char* frames;
    int exitCode;
  } cases[] = {{"4990-5010", 4}, {"1", 4}, {"5001-5002", 0}, {"6000", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    RunResult run = RunHost(render + " --frames " + c.frames, scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    if (c.exitCode != 0) {
      EXPECT_EQ("", run.out);
      std::string said = out.Path() + ": process " + std::to_string(holder.dwProcessId) + " on ";
      EXPECT_EQ(0u, run.err.find("host: " + said)) << run.err;
      EXPECT_NE(std::string::npos,
                run.err.find(" is rendering frames 1-5000 into this folder (" + heldLock + ")"))
          << run.err;
    }
    // Whatever the ending, the render's own lock is gone and the holder's is there.
    EXPECT_EQ(std::vector<std::string>{heldLock}, LocksIn(out.Path()));
  }
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(holder.hProcess, 0)) << "the holder stopped";

  // Killed outright, the holder leaves its lock file, which holds nothing any more.
  ASSERT_TRUE(TerminateProcess(holder.hProcess, 99));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.hProcess, 30000));
  EXPECT_EQ(std::vector<std::string>{heldLock}, LocksIn(out.Path()));
  WriteFile(JoinPath(out.Path(), ".render-elsewhere-4-1.lock"),
            "frames 0-10\nmachine elsewhere\nprocess 4\n");
  RunResult after = RunHost(render + " --frames 2", scratch.Path());
  ASSERT_EQ("", after.problem);
  EXPECT_EQ(0, after.exitCode) << after.err;
  EXPECT_EQ(std::vector<std::string>{}, LocksIn(out.Path()));
}

TEST(RenderCommandTest, BadInputIsOneClearErrorAndTouchesNothing) {
  struct Case {
    const char* what;
    ExitCode code;
    std::string scene;  // the scene file's text; empty: no scene file is written
    std::string extra;  // more arguments
    std::vector<std::string> errParts;
  };
  const std::string orvanti = R"("class": "Orvanti")";
  const std::vector<Case> cases = {
      {"syntax error", ExitCode::kInputWrong, "{\"image\": {\"width\": 4,}}", "", {"bad.json:1:23: JSON syntax error"}},
      {"unknown class", ExitCode::kInputWrong,
       R"({"textures": {"t": {"class": "Orvanty"}}})",
       "",
       {"bad.json:1:30: /textures/t/class: unknown texture class \"Orvanty\"; the known ones are: ",
        "Orvanti"}},
      {"unknown parameter", ExitCode::kInputWrong,
       R"({"textures": {"t": {)" + orvanti + R"(, "params": {"Treshold": 0.5}}}})",
       "",
       {"bad.json:1:64: /textures/t/params/Treshold: \"t\" has no parameter \"Treshold\"; its "
        "parameters are: map, mask, mapEnabled, maskEnabled, MaterialID, Threshold"}},
      {"wrong type", ExitCode::kInputWrong,
       R"({"textures": {"t": {)" + orvanti + R"(, "params": {"Threshold": "high"}}}})",
       "",
       {"bad.json:1:65: /textures/t/params/Threshold: Threshold takes a number, found the string"}},
      {"out of range", ExitCode::kInputWrong,
       R"({"textures": {"t": {)" + orvanti + R"(, "params": {"MaterialID": 300}}}})",
       "",
       {"bad.json:1:66: /textures/t/params/MaterialID: ", "value 300 lies outside the range 1 to 255"}},
      {"reference to nothing", ExitCode::kInputWrong,
       R"({"textures": {"t": {)" + orvanti + R"(, "params": {"mask": "spots"}}}})",
       "",
       {"bad.json:1:60: /textures/t/params/mask: mask refers to \"spots\", but no texture of the file "
        "has that name"}},
      {"cycle of sub-textures", ExitCode::kInputWrong,
       R"({"textures": {"a": {)" + orvanti + R"(, "params": {"map": "b"}}, "b": {)" + orvanti +
           R"(, "params": {"mask": "a"}}}})",
       "",
       {"bad.json:1:111: /textures/b/params/mask: the sub-textures form a loop: a -> b -> a"}},
      {"frames of the scene backwards", ExitCode::kInputWrong,
       R"({"frames": {"start": 4, "end": 1}})",
       "",
       {"bad.json:1:32: /frames/end: settings: frameEnd 1 comes before frameStart 4"}},
      {"frames of the command line backwards", ExitCode::kCommandLineWrong,
       kGoodScene,
       "--frames 5-2",
       {"--frames \"5-2\": the last frame 2 comes before the first frame 5"}},
      {"frames of the command line not numbers", ExitCode::kCommandLineWrong,
       kGoodScene,
       "--frames one-two",
       {"--frames \"one-two\": expected A-B or A"}},
      {"contact sheet of too many frames", ExitCode::kCommandLineWrong,
       kGoodScene,
       "--frames 0-99 --contact-sheet",
       {"--contact-sheet: 100 frames would not fit one sheet; it takes at most 64"}},
      {"output folder is a file", ExitCode::kCommandLineWrong,
       kGoodScene,
       "--out @scene",
       {"bad.json: the output folder is a file"}},
      // A device is there, and is no folder: "already exists" would send a user looking for one.
      {"output folder is a device", ExitCode::kCommandLineWrong,
       kGoodScene,
       "--out /dev/full",
       {"/dev/full: the output folder names something that is not a folder"}},
      {"output folder cannot be made", ExitCode::kEnvironmentFailed,
       kGoodScene,
       "--out @missing",
       {"cannot create the output folder"}},
      {"scene file missing", ExitCode::kInputWrong, "", "", {"bad.json: cannot read the scene file: it does not exist"}},
      {"scene file is a folder", ExitCode::kInputWrong,
       "",
       "@folder",
       {"folder.json: cannot read the scene file: it is a folder"}},
      // Within the limits of each key, but more than a 32-bit process can hold: refused by the
      // frame's memory model before anything renders.
      {"image too large for memory", ExitCode::kEnvironmentFailed,
       R"({"image": {"width": 8192, "height": 8192, "samples": 1}})",
       "",
       {"bad.json: 8192 x 8192 pixels with shape mattes of 6 ranks take 7.00 GB a frame; a "
        "render has 2.88 GB"}},
      {"image too large for memory without mattes", ExitCode::kEnvironmentFailed,
       R"({"image": {"width": 8192, "height": 4096, "samples": 1}})",
       "--no-mattes",
       {"bad.json: 8192 x 4096 pixels with id coverage of 6 ranks take 3.00 GB a frame"}},
      // The budget given is counted beside the frames: a frame that fits alone is refused.
      {"texture budget beside a large frame", ExitCode::kEnvironmentFailed,
       R"({"image": {"width": 3000, "height": 3000, "samples": 6}})",
       "--texture-memory 1024",
       {"bad.json: 3000 x 3000 pixels with shape mattes of 6 ranks take ",
        "and the texture cache 1.00 GB (--texture-memory); a render has 2.88 GB"}},
      {"missing image", ExitCode::kInputWrong,
       R"({"textures": {"photo": {"class": "Bitmap", "params": {"filename": "gone.png"}}}})",
       "",
       {"bad.json:1:67: /textures/photo/params/filename: the image \"", "gone.png\" does not exist"}},
      {"unreadable image", ExitCode::kInputWrong,
       R"({"textures": {"photo": {"class": "Bitmap", "params": {"filename": "junk.png"}}}})",
       "",
       {"bad.json:1:67: /textures/photo/params/filename: the image \"",
        "junk.png\" cannot be read: ", "expected a PNG, JPEG or OpenEXR image"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder scratch, out;
    ASSERT_TRUE(scratch.Created() && out.Created());
    std::string scene = JoinPath(scratch.Path(), "bad.json");
    if (!c.scene.empty()) WriteFile(scene, c.scene);
    WriteFile(JoinPath(scratch.Path(), "junk.png"), "not a picture at all");
    std::string sentinel = JoinPath(out.Path(), "keep.txt");
    WriteFile(sentinel, "earlier work");
    std::string extra = c.extra;
    std::string outArg = Quoted(out.Path());
    if (extra == "--out @scene") extra = "", outArg = Quoted(scene);
    if (extra == "--out @missing") extra = "", outArg = Quoted(JoinPath(scratch.Path(), "a\\b"));
    if (extra == "--out /dev/full") extra = "", outArg = "/dev/full";
    if (extra == "@folder") {
      extra = "";
      scene = JoinPath(scratch.Path(), "folder.json");
      ASSERT_TRUE(CreateDirectoryA(scene.c_str(), nullptr)) << scene;
    }

    RunResult run =
        RunHost("render " + Quoted(scene) + " --out " + outArg + " " + extra, scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(static_cast<int>(c.code), run.exitCode) << run.err;
    EXPECT_EQ("", run.out);  // nothing rendered
    for (const std::string& part : c.errParts)
      EXPECT_NE(std::string::npos, run.err.find(part))
          << "expected: " << part << "\nerr: " << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << "one line: " << run.err;
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, FilesIn(out.Path()));
    EXPECT_EQ("earlier work", ReadFile(sentinel));
    if (c.extra == "@folder") RemoveDirectoryA(scene.c_str());
    if (!c.scene.empty()) {
      EXPECT_EQ(c.scene, ReadFile(scene));
    }
  }
}

}  // namespace
