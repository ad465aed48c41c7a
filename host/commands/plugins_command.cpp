/*
 * Lists the modules of the one folder given, or of PluginFolder(), through a loader whose
 * ClassDirectory is made for this call and declared first, so that it outlives the loader.
 */
#include "plugins_command.h"

#include "class_directory.h"
#include "command_help.h"
#include "host_paths.h"
#include "plugin_listing.h"
#include "plugin_loader.h"

ExitCode RunPlugins(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() > 1) {
    std::fputs(CommandUsage("plugins").c_str(), err);
    return ExitCode::kCommandLineWrong;
  }
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  if (!LoadAndListPlugins(loader, args.empty() ? PluginFolder() : args[0], out, &failure))
    return Report(err, failure);
  return ExitCode::kDone;
}
