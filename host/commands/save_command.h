// `host save SCENE OUT`: reads a scene file of either kind and writes it again, replacing OUT
// only when the whole file could be written (scene_file.h says which kind OUT becomes). Errors
// are one message on stderr and their exit code (exit_code.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunSave(const std::vector<std::string>& args, FILE* out, FILE* err);
