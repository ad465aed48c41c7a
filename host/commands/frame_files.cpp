/*
 * Reads a frame range from text and builds the paths of a frame's files.
 */
#include "frame_files.h"

#include <cstdio>
#include <cstdlib>

#include "host_paths.h"

bool ParseFrames(const std::string& text, int* first, int* last, std::string* error) {
  // The length is checked before atoi, so at most 999999 reaches it and int cannot overflow.
  // Digits alone pass, which keeps out signs and spaces.
  auto number = [](const std::string& s, int* v) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *v = std::atoi(s.c_str());
    return *v <= 100000;
  };
  // The first dash splits the text: "1-20" gives 1 and 20, "5" gives 5 twice. "-5" leaves an empty
  // first part and "1-2-3" a second part "2-3", and both are refused.
  size_t dash = text.find('-');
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

std::string FrameFile(const std::string& folder, const char* kind, int frame, const char* ext) {
  char name[64];
  // Four digits are a minimum: 7 becomes 0007, 12345 stays whole.
  std::snprintf(name, sizeof name, "%s_%04d.%s", kind, frame, ext);
  return JoinPath(folder, name);
}
