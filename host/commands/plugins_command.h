// `host plugins [DIR]`: lists the plug-in modules of DIR (by default the plugins folder beside
// host.exe) with their classes, and each refused file with the reason. Refused modules are
// listed, not fatal; a folder that cannot be read is an environment failure.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunPlugins(const std::vector<std::string>& args, FILE* out, FILE* err);
