// The frames of a render on disk: the range a user names, and the one table of the files each
// frame has, shared by the commands that write them (host render, its records) and the ones that
// read them back (host contact-sheet). Nothing else names a frame's file.
#pragma once

#include <string>
#include <vector>

// "A-B" or "A", frames from 0 to 100000, A not after B. False with *error naming the text.
bool ParseFrames(const std::string& text, int* first, int* last, std::string* error);

enum class FrameFileKind { kBeauty, kId, kIds, kFinal, kExr };

// What a frame's file needs before it can be written: the render alone, or the final image,
// which the effects make from the render.
enum class FrameFileSource { kRender, kEffects };

struct FrameFileEntry {
  FrameFileKind kind;
  const char* stem;       // the file is STEM_NNNN.EXT, NNNN the frame with four digits or more
  const char* extension;
  const char* holds;      // what it holds, in a few words
  FrameFileSource source; // when it is written
};

// Every file of a frame, in the order the render's usage and its records list them. A frame is
// complete when all of them are in place.
const std::vector<FrameFileEntry>& FrameFileTable();
const FrameFileEntry& FrameFileOf(FrameFileKind kind);

// KIND_NNNN.EXT, and the same in folder.
std::string FrameFileName(FrameFileKind kind, int frame);
std::string FrameFilePath(const std::string& folder, FrameFileKind kind, int frame);
// "beauty_N.png": the name of every frame's file of that kind, for messages.
std::string FrameFilePattern(FrameFileKind kind);
// "beauty_*.png": a wildcard that matches every such name (and some others: see FrameOfFile).
std::string FrameFileWildcard(FrameFileKind kind);
// True with *frame when `name` is one that FrameFileName gives for this kind.
bool FrameOfFile(FrameFileKind kind, const std::string& name, int* frame);
