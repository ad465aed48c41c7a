/*
 * Turns a folder of rendered frames into one or more contact sheets. RunContactSheet settles the
 * list of frames, from the folder or from a given range, and checks that each has its four PNG
 * files. It then takes the list a page at a time: MakePage has ReadFrame load and shrink each
 * frame's pictures in a queued task, gathers the results in frame order and composes the sheet,
 * which is written before the next page is begun.
 */
#include "contact_sheet_command.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <set>
#include <thread>

#include "contact_sheet.h"
#include "file_system.h"
#include "frame_files.h"
#include "host_paths.h"
#include "png_file.h"
#include "task_queue.h"

namespace {

const char kUsage[] = "usage: host contact-sheet DIR [--frames A-B]\n";

ExitCode Fail(FILE* err, ExitCode code, const std::string& message) {
  return Report(err, {code, message}, "contact-sheet");
}

// The frames that have a beauty picture in folder, in order.
std::vector<int> FramesInFolder(const std::string& folder) {
  std::vector<int> frames;
  std::vector<FoundFile> found;
  DWORD code = 0;
  FindFiles(JoinPath(folder, "beauty_*.png"), &found, &code);
  for (const FoundFile& file : found) {
    // The prefix "beauty_" takes 7 characters and ".png" takes 4, so "beauty_0012.png", 15 long,
    // leaves the 4 characters "0012". The cut relies on the search pattern for both ends.
    const std::string& name = file.name;
    // Only the names host render gives: four digits or more, a frame that --frames takes.
    std::string digits = name.substr(7, name.size() - 7 - 4), notAFrame;
    // A dash is ruled out first, since ParseFrames would read "0001-0005" as a range. For a single
    // number it sets both ends alike, so same is there only to receive the second.
    int frame = 0, same = 0;
    if (digits.size() >= 4 && digits.find('-') == std::string::npos &&
        ParseFrames(digits, &frame, &same, &notAFrame))
      frames.push_back(frame);
  }
  // Sorted as numbers: by name, beauty_10000.png would come before beauty_9999.png.
  std::sort(frames.begin(), frames.end());
  return frames;
}

// A frame's row of thumbnails and the ids its id picture holds, read back from its files.
struct FrameRead {
  // Full-size pictures while the files are read, thumbnails once ReadFrame succeeds.
  SheetRow row;
  std::set<int> ids;
  std::string error;  // empty when read
};

// The pictures are beauty, ids and final, the order in which the render pipeline hands over its
// sheet pictures. Reading stops at the first file that fails, and its message is left in error.
FrameRead ReadFrame(const std::string& folder, int frame) {
  FrameRead read{{FrameRowTitle(frame), std::vector<Picture8>(3)}, {}, {}};
  Picture8 idGrey;
  if (!ReadPng(FrameFile(folder, "beauty", frame, "png"), &read.row.pictures[0], &read.error) ||
      !ReadPng(FrameFile(folder, "ids", frame, "png"), &read.row.pictures[1], &read.error) ||
      !ReadPng(FrameFile(folder, "final", frame, "png"), &read.row.pictures[2], &read.error) ||
      !ReadPng(FrameFile(folder, "id", frame, "png"), &idGrey, &read.error))
    return read;
  // One byte per pixel is enough, as the id is the grey value: with 3 channels, bytes 0, 3, 6 and
  // so on are looked at.
  for (size_t i = 0; i < idGrey.bytes.size(); i += idGrey.channels) read.ids.insert(idGrey.bytes[i]);
  read.row.pictures = SheetThumbnails(read.row.pictures);
  return read;
}

// One page. Decoding the frames' pictures is most of the work, and the sheet waits on it
// after the farm's last task: the frames are read on all cores.
bool MakePage(const std::string& folder, const std::vector<int>& frames, Picture8* sheet,
              std::string* error) {
  // Sized before any task starts and not resized after, so each task can fill its own element
  // without a lock.
  std::vector<FrameRead> reads(frames.size());
  {
    // No more threads than frames: 5 frames on 16 cores get 5. hardware_concurrency may return 0
    // when it cannot tell, hence the floor of 1.
    int threads = std::min<int>(static_cast<int>(frames.size()),
                                std::max(1u, std::thread::hardware_concurrency()));
    // The queue lives in a block of its own because its destruction waits for its threads; reads
    // may be looked at only after that.
    TaskQueue queue(threads);
    for (size_t i = 0; i < frames.size(); ++i)
      queue.Post([&, i] {
        // Caught inside the task, so that running out of memory becomes this frame's error and is
        // reported like an unreadable file.
        try {
          reads[i] = ReadFrame(folder, frames[i]);
        } catch (const std::bad_alloc&) {
          reads[i].error = FrameFile(folder, "beauty", frames[i], "png") + ": out of memory";
        }
      });
  }
  std::vector<SheetRow> rows;
  std::set<int> ids;
  // Going through reads in frame order makes the error reported that of the earliest failing
  // frame, whichever task ended first. The set merges the ids sorted and without repeats: {0, 5}
  // and {0, 2} give 0, 2, 5.
  for (FrameRead& read : reads) {
    if (!read.error.empty()) return *error = read.error, false;
    ids.insert(read.ids.begin(), read.ids.end());
    rows.push_back(std::move(read.row));
  }
  *sheet = ContactSheet(FrameSheetColumns(), rows, std::vector<int>(ids.begin(), ids.end()));
  return true;
}

}  // namespace

ExitCode RunContactSheet(const std::vector<std::string>& args, FILE* out, FILE* err) {
  std::string folder, range, error;
  for (size_t i = 0; i < args.size(); ++i) {
    // A --frames with nothing after it fails this test and is refused as unexpected by the next
    // branch.
    if (args[i] == "--frames" && i + 1 < args.size()) {
      range = args[++i];
    } else if (args[i].rfind("-", 0) == 0 || !folder.empty()) {
      std::fprintf(err, "host contact-sheet: unexpected \"%s\"\n%s", args[i].c_str(), kUsage);
      return ExitCode::kCommandLineWrong;
    } else {
      folder = args[i];
    }
  }
  if (folder.empty()) {
    std::fprintf(err, "host contact-sheet: no folder given\n%s", kUsage);
    return ExitCode::kCommandLineWrong;
  }
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
  // before that bit is tested.
  DWORD attributes = PathAttributes(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(err, ExitCode::kEnvironmentFailed, folder + ": no such folder");

  std::vector<int> frames;
  // Taken from the folder, the frames may have gaps: 1, 2 and 5 make three rows. A range of 1-5
  // asks for all five and fails at frame 3.
  if (range.empty()) {
    frames = FramesInFolder(folder);
    if (frames.empty())
      return Fail(err, ExitCode::kInputWrong, folder + ": no rendered frames (beauty_N.png) in it");
  } else {
    int first = 0, last = 0;
    if (!ParseFrames(range, &first, &last, &error))
      return Fail(err, ExitCode::kCommandLineWrong, error);
    for (int f = first; f <= last; ++f) frames.push_back(f);
  }
  // Every file is looked for before a page is written, so that a gap leaves no sheet behind.
  for (int frame : frames)
    for (const char* kind : {"beauty", "ids", "final", "id"}) {
      std::string path = FrameFile(folder, kind, frame, "png");
      if (PathAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return Fail(err, ExitCode::kInputWrong,
                    "frame " + std::to_string(frame) + " is not complete: " + path + " is missing");
    }

  bool paged = frames.size() > static_cast<size_t>(kFramesPerSheet);
  for (size_t start = 0; start < frames.size(); start += kFramesPerSheet) {
    // The last page may be short: at 64 to a sheet, frames 1 to 150 start pages at 0, 64 and 128,
    // and the last holds 22, named contact_sheet_0129-0150.png.
    std::vector<int> page(frames.begin() + start,
                          frames.begin() + std::min(frames.size(), start + kFramesPerSheet));
    std::string name = "contact_sheet.png";
    if (paged) {
      char text[64];
      std::snprintf(text, sizeof text, "contact_sheet_%04d-%04d.png", page.front(), page.back());
      name = text;
    }
    Picture8 sheet;
    std::string path = JoinPath(folder, name);
    if (!MakePage(folder, page, &sheet, &error)) return Fail(err, ExitCode::kInputWrong, error);
    Failure failure;
    if (!WritePng(path, sheet, &failure)) return Report(err, failure, "contact-sheet");
    std::fprintf(out, "contact sheet of frames %d to %d: %s\n", page.front(), page.back(),
                 path.c_str());
  }
  return ExitCode::kDone;
}
