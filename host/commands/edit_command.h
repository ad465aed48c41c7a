// `host edit SCENE [--texture NAME] [--frame N] [--screenshot FILE.png]`: opens the material
// editor on a texture of a scene file, by default its first Orvanti texture (its first texture
// when it has none), at frame N (the scene's first by default). With
// --screenshot the editor is drawn, its picture written as a PNG and the
// program ends; without it the editor stays open until a person closes it.
//
// A fault (command line, plug-ins, scene file, texture name, window, picture)
// is one message on stderr and its exit code (exit_code.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunEdit(const std::vector<std::string>& args, FILE* out, FILE* err);
