// host.exe: the command line of the host program.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "demo.h"
#include "edit_command.h"
#include "host_paths.h"
#include "plugin_listing.h"
#include "render_command.h"
#include "scene_commands.h"

namespace {

// The usage on stderr with status 2 after a mistake; on stdout with status 0 when asked for.
int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: host <command> [arguments]\n"
               "commands:\n"
               "  plugins [DIR]  list the plug-in modules of DIR and their classes\n"
               "                 (default: the plugins folder beside host.exe)\n"
               "  demo [DIR]     the demo, with the plug-ins of DIR\n"
               "  render SCENE [--out DIR] [--frames A-B] [--threads N] [--contact-sheet]\n"
               "                 render a scene file (see docs/scene-format.md)\n"
               "  save SCENE OUT write a scene file of either kind as a binary scene file, or as a\n"
               "                 JSON scene file when OUT ends in .json\n"
               "  info SCENE     list a scene's objects, their classes and parameters, and the\n"
               "                 classes that no loaded module offers\n"
               "  edit SCENE [--texture NAME] [--frame N] [--screenshot FILE.png]\n"
               "                 the material editor on a texture of a scene file\n");
  return to == stderr ? 2 : 0;
}

int RunPlugins(const std::vector<std::string>& args) {
  if (args.size() > 1) return Usage();
  return ListPlugins(args.empty() ? DefaultPluginFolder() : args[0], stdout, stderr);
}

int Run(const std::vector<std::string>& words) {
  if (words.empty()) return Usage();
  const std::string& command = words[0];
  if (command == "help" || command == "--help" || command == "-h") return Usage(stdout);
  std::vector<std::string> args(words.begin() + 1, words.end());
  if (command == "plugins") return RunPlugins(args);
  if (command == "demo") return RunDemo(args);
  if (command == "render") return RunRender(args, stdout, stderr);
  if (command == "save") return RunSave(args, stdout, stderr);
  if (command == "info") return RunInfo(args, stdout, stderr);
  if (command == "edit") return RunEdit(args, stdout, stderr);
  std::fprintf(stderr, "host: unknown command \"%s\"\n", command.c_str());
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // A 32-bit process has 2 GB at most; the picture's size is what a user can change.
    std::fprintf(stderr,
                 "host: out of memory: the host is a 32-bit program; try a smaller image, fewer "
                 "samples or fewer frames on a contact sheet\n");
    return 1;
  } catch (const std::exception& e) {
    // Only the host's own code throws (std::bad_alloc and the like); say so rather than abort.
    std::fprintf(stderr, "host: %s\n", e.what());
    return 1;
  }
}
