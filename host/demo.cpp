#include "demo.h"

#include <cstdio>

#include "host_paths.h"
#include "plugin_listing.h"

int RunDemo(const std::vector<std::string>& args) {
  std::string folder = args.empty() ? DefaultPluginFolder() : args[0];
  // The demo's further steps go here: create a texture from the directory and print its
  // parameter block.
  return ListPlugins(folder, stdout, stderr);
}
