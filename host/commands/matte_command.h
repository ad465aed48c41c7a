// `host matte FILE.exr [NAME...] [--out FILE.png]`: the mattes of a frame without a compositor.
// With names, the matte of them all (their coverages summed, clipped at 1) as a grey PNG, by
// default matte.png; a name in more than one type is written TYPE/NAME. Without names, the
// file's matte types and, for each, its names and their ids.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunMatte(const std::vector<std::string>& args, FILE* out, FILE* err);
