// The frames of a render on disk: the range a user names and the files of each frame, shared by
// the commands that write them and the ones that read them back.
#pragma once

#include <string>

// "A-B" or "A", frames from 0 to 100000, A not after B. False with *error naming the text.
bool ParseFrames(const std::string& text, int* first, int* last, std::string* error);

// folder/KIND_NNNN.EXT, the name host render gives each file of a frame.
std::string FrameFile(const std::string& folder, const char* kind, int frame, const char* ext);
