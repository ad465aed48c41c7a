// `host info SCENE [--strict]`: lists the scene's settings and names, every object of its
// reference graph with its class, its parameters and its references, and the classes of the
// file that no loaded module offers; with --strict such a class then fails the command as it
// fails host render --strict (strict_classes.h), which is how a farm checks a scene before it
// submits. Errors are one message on stderr and their exit code (exit_code.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunInfo(const std::vector<std::string>& args, FILE* out, FILE* err);
