/*
 * Converts between frame numbers and the text that stands for them, on the command line and in
 * file names. Names, patterns and wildcards are all built from one table's stems and extensions.
 * FrameOfFile goes the other way: it parses a name's digits with ParseFrames, then rebuilds the
 * name with FrameFileName to confirm the match.
 */
#include "frame_files.h"

#include <cstdio>
#include <cstdlib>

#include "host_paths.h"

bool ParseFrames(const std::string& text, int* first, int* last, std::string* error) {
  auto number = [](const std::string& s, int* v) {
    // Six digits are enough for 100000 and keep atoi within an int; signs and spaces fail too.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *v = std::atoi(s.c_str());
    return *v <= 100000;
  };
  size_t dash = text.find('-');
  // A lone "7" fills both ends with 7. "-5" fails on its empty first half, "3-7-9" on the dash
  // left in its second. A failed parse may already have changed *first or *last.
  bool ok = dash == std::string::npos
                ? number(text, first) && number(text, last)
                : number(text.substr(0, dash), first) && number(text.substr(dash + 1), last);
  if (!ok) {
    *error = "--frames \"" + text + "\": expected A-B or A, frames from 0 to 100000";
    return false;
  }
  if (*last < *first) {
    *error = "--frames \"" + text + "\": the last frame " + std::to_string(*last) +
             " comes before the first frame " + std::to_string(*first);
    return false;
  }
  return true;
}

const std::vector<FrameFileEntry>& FrameFileTable() {
  using K = FrameFileKind;
  using S = FrameFileSource;
  static const std::vector<FrameFileEntry> table = {
      {K::kBeauty, "beauty", "png", "the rendered image", S::kRender},
      {K::kId, "id", "png", "the id channel, 8-bit grey, value = id", S::kRender},
      {K::kIds, "ids", "png", "the id channel in false colour", S::kRender},
      {K::kFinal, "final", "png", "the image with the scene's effects", S::kEffects},
      {K::kExr, "frame", "exr", "beauty, final, the id channel and the mattes", S::kEffects},
  };
  return table;
}

const FrameFileEntry& FrameFileOf(FrameFileKind kind) {
  for (const FrameFileEntry& entry : FrameFileTable())
    if (entry.kind == kind) return entry;
  std::abort();  // every kind has its row
}

std::string FrameFileName(FrameFileKind kind, int frame) {
  const FrameFileEntry& entry = FrameFileOf(kind);
  char name[64];
  // Four digits are a minimum: frame 7 gives beauty_0007.png, frame 100000 gives
  // beauty_100000.png.
  std::snprintf(name, sizeof name, "%s_%04d.%s", entry.stem, frame, entry.extension);
  return name;
}

std::string FrameFilePath(const std::string& folder, FrameFileKind kind, int frame) {
  return JoinPath(folder, FrameFileName(kind, frame));
}

std::string FrameFilePattern(FrameFileKind kind) {
  const FrameFileEntry& entry = FrameFileOf(kind);
  return std::string(entry.stem) + "_N." + entry.extension;
}

std::string FrameFileWildcard(FrameFileKind kind) {
  const FrameFileEntry& entry = FrameFileOf(kind);
  return std::string(entry.stem) + "_*." + entry.extension;
}

bool FrameOfFile(FrameFileKind kind, const std::string& name, int* frame) {
  const FrameFileEntry& entry = FrameFileOf(kind);
  std::string prefix = std::string(entry.stem) + "_", suffix = std::string(".") + entry.extension;
  // The length test comes first, so that prefix and suffix cannot overlap and at least one
  // character is left between them.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix))
    return false;
  // Four digits or more, a frame that --frames takes, and no other spelling of it: the name
  // must be the one FrameFileName gives.
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  int same = 0;
  std::string notAFrame;
  // beauty_00012.png parses as 12, but that frame's name is beauty_0012.png, so it is refused;
  // *frame holds 12 all the same, and counts only when the result is true.
  return digits.size() >= 4 && digits.find('-') == std::string::npos &&
         ParseFrames(digits, frame, &same, &notAFrame) && FrameFileName(kind, *frame) == name;
}
