/*
 * Renders a range of a scene's frames and writes their files, from the command line to the closing
 * summary. ParseArgs fills a RenderArgs; RunRender then opens the scene, checks that the job fits
 * in memory, prepares the output folder, lock and records, and hands over to RenderAndWriteFrames.
 * The finished callback records and prints each frame and gathers what the contact sheet needs.
 * The texture budget is set twice, before the scene opens and again once its sizes are known.
 */
#include "render_command.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "bitmap_manager.h"
#include "command_help.h"
#include "committed_memory.h"
#include "contact_sheet.h"
#include "exr_file.h"
#include "frame_files.h"
#include "frame_lock.h"
#include "frame_memory.h"
#include "frame_pipeline.h"
#include "frame_records.h"
#include "host_paths.h"
#include "open_scene.h"
#include "output_file.h"
#include "png_file.h"
#include "renderer.h"
#include "scene.h"
#include "scene_geometry.h"
#include "strict_classes.h"
#include "texture_memory_option.h"

namespace {

// The values that hold when an option is absent. ParseArgs refuses 0 for --threads and
// --exr-zlib-level, so a 0 in those fields can only mean that the option was not given.
struct RenderArgs {
  std::string scene;
  std::string out = "render";
  std::string frames;  // empty: the scene's own range
  std::string records; // empty: none
  int threads = 0;
  int matteRanks = 6;
  bool mattes = true;
  bool contactSheet = false;
  bool strict = false;
  ExrCompression exrCompression = ExrCompression::kZip;
  int exrZlibLevel = 0;  // 0: not given, the writer's default
  size_t textureMemory = 0;  // 0: not given, DefaultTextureMemory
};

// False with *error set when the command line is wrong.
bool ParseArgs(const std::vector<std::string>& args, RenderArgs* parsed, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--out" || a == "--frames" || a == "--threads" || a == "--matte-ranks" ||
        a == "--records" || a == "--exr-compression" || a == "--exr-zlib-level" ||
        a == "--texture-memory") {
      if (!hasValue) return *error = a + " needs a value", false;
      // The next word is taken as the value whatever it looks like: --out --strict names a folder
      // called --strict. When an option is repeated, the last one holds.
      const std::string& v = args[++i];
      if (a == "--out") parsed->out = v;
      if (a == "--frames") parsed->frames = v;
      if (a == "--records") parsed->records = v;
      if (a == "--threads") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        // *end is not zero when something follows the number, as in "4x". A number too large for
        // long comes back from strtol as LONG_MAX or LONG_MIN, which the range refuses.
        if (v.empty() || *end || n < 1 || n > 256)
          return *error = "--threads \"" + v + "\": expected a whole number from 1 to 256", false;
        parsed->threads = static_cast<int>(n);
      }
      if (a == "--matte-ranks") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        // Ranks come in pairs, so 5 is refused where 4 and 6 are taken.
        if (v.empty() || *end || n < 2 || n > GBuffer::kMaxRanks || n % 2)
          return *error = "--matte-ranks \"" + v + "\": expected an even number from 2 to " +
                          std::to_string(GBuffer::kMaxRanks),
                 false;
        parsed->matteRanks = static_cast<int>(n);
      }
      // This parser is given error to fill, whereas the message for a wrong compression is made
      // here.
      if (a == "--texture-memory" && !ParseTextureMemory(v, &parsed->textureMemory, error))
        return false;
      if (a == "--exr-compression" && !ParseExrCompression(v, &parsed->exrCompression))
        return *error = "--exr-compression \"" + v + "\": expected none, zip or zips", false;
      if (a == "--exr-zlib-level") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1 || n > 9)
          return *error = "--exr-zlib-level \"" + v + "\": expected a whole number from 1 to 9",
                 false;
        parsed->exrZlibLevel = static_cast<int>(n);
      }
    } else if (a == "--no-mattes") {
      parsed->mattes = false;
    } else if (a == "--contact-sheet") {
      parsed->contactSheet = true;
    } else if (a == "--strict") {
      parsed->strict = true;
    } else if (!a.empty() && a[0] == '-') {
      // A single dash is enough to make a word an option here, so a scene file whose name begins
      // with one needs a path before it, such as .\-a.
      return *error = "unknown option \"" + a + "\"", false;
    } else if (parsed->scene.empty()) {
      parsed->scene = a;
    } else {
      return *error = "more than one scene file (\"" + parsed->scene + "\", \"" + a + "\")", false;
    }
  }
  if (parsed->scene.empty()) return *error = "no scene file given", false;
  // Tested after the loop, so that the order of the two options does not matter.
  if (parsed->exrZlibLevel != 0 && parsed->exrCompression == ExrCompression::kNone)
    return *error = "--exr-zlib-level: --exr-compression none stores the blocks as they are",
           false;
  return true;
}


}  // namespace

ExitCode RunRender(const std::vector<std::string>& args, FILE* out, FILE* err) {
  RenderArgs parsed;
  std::string error;
  if (!ParseArgs(args, &parsed, &error)) {
    std::fprintf(err, "host render: %s\n%s", error.c_str(), CommandUsage("render").c_str());
    return ExitCode::kCommandLineWrong;
  }
  // Both stay 0 without --frames until the scene is open and gives its own range. A range that is
  // given is parsed now, so that a mistake in it is told before the scene is read.
  int first = 0, last = 0;
  if (!parsed.frames.empty() && !ParseFrames(parsed.frames, &first, &last, &error))
    return Report(err, {ExitCode::kCommandLineWrong, error});

  RenderOptions options;
  options.threads = parsed.threads;
  options.progress = err;
  options.gbuffer.ranks = parsed.matteRanks;
  options.gbuffer.shapeMattes = parsed.mattes;
  // Made first, so that its threads are made while the scene opens: a thread takes a while to
  // make. The renderer keeps none of the scene's objects, which go before it.
  Renderer renderer(options);
  renderer.Helpers().Start();

  // Before the scene opens, since its pictures may go into the texture cache as it does.
  TheManager->SetTextureMemory(parsed.textureMemory ? parsed.textureMemory
                                                    : kDefaultTextureMemory);
  OpenedScene opened;
  Failure failure;
  // Taken just before the scene opens, as the starting point from which SceneHeldBytes works out
  // what the scene holds.
  size_t committedBefore = CommittedBytes();
  if (!opened.Open(parsed.scene, err, &failure)) return Report(err, failure);
  Scene& scene = opened.scene;
  size_t sceneBytes = SceneHeldBytes(scene, committedBefore);
  std::string missing = MissingClassIds(opened.missing);
  // Without --strict a missing class is only warned of, parameter blocks left out, and the render
  // goes on. With it the warnings are skipped, and the check below ends the command with one
  // message.
  if (!parsed.strict)
    for (const MissingClass& m : opened.missing)
      if (m.superClass != PARAMETER_BLOCK2_CLASS_ID)
        std::fprintf(err, "host: class %s is not loaded: %d objects render as its defaults\n",
                     ClassIdText(m.id).c_str(), m.objects);
  if (parsed.strict && !missing.empty()) return Report(err, StrictRefusal(parsed.scene, missing));
  if (parsed.frames.empty()) first = scene.frameStart, last = scene.frameEnd;
  // This has to wait for the scene, which may supply the range. Both ends count: frames 10 to 25
  // are 16 rows.
  if (parsed.contactSheet && last - first + 1 > kFramesPerSheet)
    return Report(err, {ExitCode::kCommandLineWrong,
                        "--contact-sheet: " + std::to_string(last - first + 1) +
                            " frames would not fit one sheet; it takes at most " +
                            std::to_string(kFramesPerSheet) +
                            " (choose fewer with --frames, or make pages with host contact-sheet)"});

  // Checked before any frame renders: running out after an hour of frames helps nobody.
  FrameShape shape{scene.width, scene.height, scene.samples, options.gbuffer};
  size_t sheetBytes =
      parsed.contactSheet ? ContactSheetBytes(last - first + 1, scene.width, scene.height) : 0;
  // The frames in flight as RenderAndWriteFrames will have them, on the renderer's threads.
  int inFlight = FramesInFlightFor(scene, renderer.Layout(), renderer.Threads());
  size_t meshBytes = SceneMeshBytes(scene);
  // A budget given is counted as asked for; the default is what the render leaves.
  size_t textureBytes = parsed.textureMemory;
  // RenderMemoryProblem returns an empty string when the render fits. The same figures go to
  // DefaultTextureMemory and RenderSpareBytes below, so anything new that takes memory must be
  // counted in all three, or the check and the budgets disagree.
  std::string tooLarge =
      RenderMemoryProblem(shape, inFlight, sheetBytes, meshBytes, textureBytes, sceneBytes);
  if (!tooLarge.empty())
    return Report(err, {ExitCode::kEnvironmentFailed, parsed.scene + ": " + tooLarge});
  // Replaces the budget set before the scene opened. One given with --texture-memory stays as it
  // was; otherwise the fixed default gives way to one worked out for this scene and range.
  TheManager->SetTextureMemory(
      textureBytes ? textureBytes
                   : DefaultTextureMemory(shape, inFlight, sheetBytes, meshBytes, sceneBytes));
  // The folder is prepared before the lock is taken on it. The lock is a local of RunRender, so it
  // lasts through the frames and the contact sheet.
  if (!PrepareOutputFolder(parsed.out, &failure)) return Report(err, failure);
  FrameLock lock;
  if (!lock.Take(parsed.out, first, last, &failure)) return Report(err, failure);
  FrameRecords records;
  // Without --records the object is never opened, and IsOpen is what the code below tests before
  // it writes a record.
  if (!parsed.records.empty() && !records.Open(parsed.records, &failure))
    return Report(err, failure);

  std::vector<SheetRow> sheetRows;
  // A set, so that an id seen in many frames is passed to the contact sheet once, in ascending
  // order.
  std::set<int> idsSeen;
  FrameOutput output;
  output.folder = parsed.out;
  output.mattes = parsed.mattes;
  output.sheetPictures = parsed.contactSheet;
  // Their threads end one after another under Wine, a few milliseconds in all: the sooner they
  // are let go, the more of that passes while the last frame is finished.
  output.helpersDone = [&renderer] { renderer.Helpers().Close(); };
  output.exrCompression = parsed.exrCompression;
  // Otherwise the default that FrameOutput itself holds stays in place.
  if (parsed.exrZlibLevel != 0) output.exrZlibLevel = parsed.exrZlibLevel;
  // At most a frame's bytes, within what the render leaves of its memory.
  output.keptBlocks =
      std::min(FrameBytes(shape),
               RenderSpareBytes(shape, inFlight, sheetBytes, meshBytes, textureBytes, sceneBytes));
  // One before the range, so that lastWritten + 1 is the frame to blame even when none was
  // finished: for frames 10 to 20 it starts at 9, and a failure after frame 12 is recorded for 13.
  int lastWritten = first - 1;
  // Tells a failure of the records file from one of the render, so that no further record is tried
  // in a file that has just refused one.
  bool recordFailed = false;
  // Called for each finished frame; false stands for a failure described in *failed. The record is
  // written first, so a frame whose record fails is neither printed nor counted in lastWritten.
  // The lambda holds this function's locals by reference and must not outlive them.
  auto finished = [&](FinishedFrame& frame, Failure* failed) {
    if (records.IsOpen() && !records.Written(parsed.out, frame.frame, failed))
      return recordFailed = true, false;
    lastWritten = frame.frame;
    std::fprintf(out,
                 "frame %d: %.3f s (render %.3f s, effects %.3f s, pictures and files %.3f s); "
                 "pixels per id: %s\n",
                 frame.frame, frame.seconds, frame.renderSeconds, frame.effectsSeconds,
                 frame.writeSeconds, frame.pixelsPerId.c_str());
    // Stdout is buffered, so without this the line for a frame could appear long after the frame
    // is done.
    std::fflush(out);
    idsSeen.insert(frame.ids.begin(), frame.ids.end());
    if (parsed.contactSheet)
      sheetRows.push_back({FrameRowTitle(frame.frame), SheetThumbnails(frame.sheetPictures)});
    return true;
  };
  if (!RenderAndWriteFrames(renderer, scene, first, last, output, finished, &failure)) {
    // Frames finish in order: the one after the last written is the one that failed.
    Failure unrecorded;  // the render's own failure is the one to tell
    // When the last frame has been written there is no frame left to blame, and lastWritten + 1
    // would lie outside the range.
    if (records.IsOpen() && !recordFailed && lastWritten < last)
      (void)records.Failed(lastWritten + 1, failure.message, &unrecorded);
    return Report(err, failure);
  }
  // Built from the same table that describes a frame's files, so a new kind of file appears in the
  // message without a change here.
  std::string names;
  for (const FrameFileEntry& entry : FrameFileTable())
    names += (names.empty() ? "" : ", ") + FrameFilePattern(entry.kind);
  std::fprintf(out, "pictures in %s: %s\n", parsed.out.c_str(), names.c_str());
  TextureCacheFigures textures;
  TheManager->TextureFigures(&textures);
  // Also keeps the division below from dividing by zero. The share is the lookups that did not
  // miss: 1000 lookups with 50 misses print 0.9500. A miss loads a tile, so the misses are printed
  // as the tiles loaded too.
  if (textures.lookups > 0)
    std::fprintf(out,
                 "texture cache: %llu texels read, %.4f of them from tiles held (%llu tiles "
                 "loaded, %llu dropped), at most %.2f MB held of %.2f MB\n",
                 textures.lookups, 1.0 - double(textures.misses) / double(textures.lookups),
                 textures.misses, textures.drops, textures.peakBytes / 1048576.0,
                 TheManager->TextureMemory() / 1048576.0);
  // The lambda captures nothing; err reaches it as the void pointer given last. Missing tiles are
  // only reported and leave the exit code as it is.
  TheManager->TakeMissingTiles(
      [](void* to, const char* picture, int tile) {
        std::fprintf(static_cast<FILE*>(to),
                     "host: the image \"%s\" has no tile %d, which the render looked up: "
                     "black with alpha 0 there\n",
                     picture, tile);
      },
      err);
  WarnOfWholePictures(err);
  // Made last, since it needs the rows and the ids of all frames. If writing it fails, the command
  // fails, but the frames' own files are already in place.
  if (parsed.contactSheet) {
    std::string sheet = JoinPath(parsed.out, "contact_sheet.png");
    Picture8 picture = ContactSheet(FrameSheetColumns(), sheetRows,
                                    std::vector<int>(idsSeen.begin(), idsSeen.end()));
    if (!WritePng(sheet, picture, &failure)) return Report(err, failure);
    std::fprintf(out, "contact sheet (beauty, ids, final for each frame): %s\n", sheet.c_str());
  }
  return ExitCode::kDone;
}
