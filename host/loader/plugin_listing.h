// The listing that `host plugins` prints: each loaded module with its classes, then each
// refused file with the reason.
#pragma once

#include <cstdio>
#include <string>

#include "plugin_loader.h"

std::string DescribePlugins(const PluginLoader& loader);

// Loads the modules of `folder` into loader and prints their listing to out; false, after an
// error on err, when the folder cannot be read.
bool LoadAndListPlugins(PluginLoader& loader, const std::string& folder, FILE* out, FILE* err);

// Loads the modules of `folder` and prints their listing to out. Returns the exit code: 0 when
// the folder could be read (refused modules are listed, not fatal), else 2 after an error on err.
int ListPlugins(const std::string& folder, FILE* out, FILE* err);
