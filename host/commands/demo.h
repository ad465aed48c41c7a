// `host demo [DIR]`: a look at what the plug-ins offer, without a scene: the plug-in listing of
// `host plugins`, then one new texture of every texture class with its parameter block,
// references and sub-texture slots.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunDemo(const std::vector<std::string>& args, FILE* out, FILE* err);
