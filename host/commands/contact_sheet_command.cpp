#include "contact_sheet_command.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <set>
#include <thread>

#include "command_help.h"
#include "contact_sheet.h"
#include "file_system.h"
#include "frame_files.h"
#include "host_paths.h"
#include "png_file.h"
#include "task_queue.h"

namespace {

using Kind = FrameFileKind;
// The files a row is made of: its three columns, then the grey ids for the legend.
const Kind kSheetFiles[] = {Kind::kBeauty, Kind::kIds, Kind::kFinal, Kind::kId};

// The frames that have any of the sheet's files in folder.
std::set<int> FramesInFolder(const std::string& folder) {
  std::set<int> frames;
  for (Kind kind : kSheetFiles) {
    std::vector<FoundFile> found;
    DWORD code = 0;
    FindFiles(JoinPath(folder, FrameFileWildcard(kind)), &found, &code);
    int frame = 0;
    for (const FoundFile& file : found)
      if (FrameOfFile(kind, file.name, &frame)) frames.insert(frame);
  }
  return frames;
}

// "3, 5-7, 9"
std::string FramesText(const std::vector<int>& frames) {
  std::string text;
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(frames[i]);
    if (j > i) text += "-" + std::to_string(frames[j]);
    i = j + 1;
  }
  return text;
}

// "frame 3 is missing", "frames 3, 5-7 are missing"
std::string MissingText(const std::vector<int>& missing) {
  return (missing.size() == 1 ? "frame " : "frames ") + FramesText(missing) +
         (missing.size() == 1 ? " is" : " are") + " missing";
}

// A frame's row of thumbnails and the ids its id picture holds, read back from its files.
struct FrameRead {
  SheetRow row;
  std::set<int> ids;
  Failure failure;  // its message empty when read
};

FrameRead ReadFrame(const std::string& folder, int frame) {
  FrameRead read{{FrameRowTitle(frame), {}}, {}, {}};
  std::vector<Picture8> pictures(4);
  for (size_t i = 0; i < pictures.size(); ++i)
    if (!ReadPng(FrameFilePath(folder, kSheetFiles[i], frame), &pictures[i], &read.failure))
      return read;
  const Picture8& idGrey = pictures[3];
  for (size_t i = 0; i < idGrey.bytes.size(); i += idGrey.channels) read.ids.insert(idGrey.bytes[i]);
  pictures.pop_back();
  read.row.pictures = SheetThumbnails(pictures);
  return read;
}

// One page. Decoding the frames' pictures is most of the work, and the sheet waits on it
// after the farm's last task: the frames are read on all cores. A frame in `missing` has a row
// of its own with its title and no pictures.
bool MakePage(const std::string& folder, const std::vector<int>& frames,
              const std::set<int>& missing, Picture8* sheet, Failure* failure) {
  std::vector<FrameRead> reads(frames.size());
  {
    int threads = std::min<int>(static_cast<int>(frames.size()),
                                std::max(1u, std::thread::hardware_concurrency()));
    TaskQueue queue(threads);
    for (size_t i = 0; i < frames.size(); ++i)
      queue.Post([&, i] {
        if (missing.count(frames[i])) {
          reads[i].row.title = MissingFrameRowTitle(frames[i]);
          return;
        }
        try {
          reads[i] = ReadFrame(folder, frames[i]);
        } catch (const std::bad_alloc&) {
          reads[i].failure = {ExitCode::kEnvironmentFailed,
                              FrameFilePath(folder, Kind::kBeauty, frames[i]) + ": out of memory"};
        }
      });
  }
  std::vector<SheetRow> rows;
  std::set<int> ids;
  for (FrameRead& read : reads) {
    if (!read.failure.message.empty())
      return Fail(failure, read.failure.code, read.failure.message);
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
    if (args[i] == "--frames" && i + 1 < args.size()) {
      range = args[++i];
    } else if (args[i].rfind("-", 0) == 0 || !folder.empty()) {
      std::fprintf(err, "host contact-sheet: unexpected \"%s\"\n%s", args[i].c_str(),
                   CommandUsage("contact-sheet").c_str());
      return ExitCode::kCommandLineWrong;
    } else {
      folder = args[i];
    }
  }
  if (folder.empty()) {
    std::fprintf(err, "host contact-sheet: no folder given\n%s",
                 CommandUsage("contact-sheet").c_str());
    return ExitCode::kCommandLineWrong;
  }
  DWORD attributes = PathAttributes(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return Report(err, {ExitCode::kEnvironmentFailed, folder + ": no such folder"},
                  "contact-sheet");
  // As host render's --out naming a file: the command line named it.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Report(err, {ExitCode::kCommandLineWrong, folder + ": is a file, not a folder"},
                  "contact-sheet");

  std::set<int> found = FramesInFolder(folder);
  int first = 0, last = 0;
  if (!range.empty()) {
    if (!ParseFrames(range, &first, &last, &error))
      return Report(err, {ExitCode::kCommandLineWrong, error}, "contact-sheet");
  } else if (found.empty()) {
    return Report(err,
                  {ExitCode::kInputWrong,
                   folder + ": no rendered frames (" + FrameFilePattern(Kind::kBeauty) + ") in it"},
                  "contact-sheet");
  } else {
    first = *found.begin(), last = *found.rbegin();
  }
  std::vector<int> frames, missing;
  for (int f = first; f <= last; ++f) {
    frames.push_back(f);
    if (!found.count(f)) missing.push_back(f);
  }
  // The frames named on the command line are the ones asked for: a gap among them is an error.
  // A folder's own range shows its gaps as empty rows, and says so.
  if (!range.empty() && !missing.empty())
    return Report(err, {ExitCode::kInputWrong, folder + ": " + MissingText(missing)},
                  "contact-sheet");
  if (!missing.empty())
    std::fprintf(err, "host contact-sheet: %s: %s: the sheet shows %s empty\n", folder.c_str(),
                 MissingText(missing).c_str(), missing.size() == 1 ? "its row" : "their rows");
  // Every file is looked for before a page is written, so that a frame with a file missing
  // leaves no sheet behind.
  for (int frame : frames)
    for (Kind kind : kSheetFiles) {
      std::string path = FrameFilePath(folder, kind, frame);
      if (!std::binary_search(missing.begin(), missing.end(), frame) &&
          PathAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return Report(err,
                      {ExitCode::kInputWrong, "frame " + std::to_string(frame) +
                                                  " is not complete: " + path + " is missing"},
                      "contact-sheet");
    }
  std::set<int> gaps(missing.begin(), missing.end());

  bool paged = frames.size() > static_cast<size_t>(kFramesPerSheet);
  for (size_t start = 0; start < frames.size(); start += kFramesPerSheet) {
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
    Failure failure;
    if (!MakePage(folder, page, gaps, &sheet, &failure))
      return Report(err, failure, "contact-sheet");
    if (!WritePng(path, sheet, &failure)) return Report(err, failure, "contact-sheet");
    std::fprintf(out, "contact sheet of frames %d to %d: %s\n", page.front(), page.back(),
                 path.c_str());
  }
  return ExitCode::kDone;
}
