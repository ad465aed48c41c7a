/*
 * Loads a plug-in folder through a loader tied to a class directory, then walks that directory's
 * entries once loading has succeeded. Each texture is described and deleted before the next is
 * made, and the first failure ends the run with its exit code.
 */
#include "demo.h"

#include "class_desc.h"
#include "command_help.h"
#include "host_paths.h"
#include "plugin_listing.h"
#include "texmap.h"
#include "texture_report.h"

// The demo: load the plug-in folder, list what it offers, then make one
// texture of every texture class and describe it.
ExitCode RunDemo(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() > 1) {
    std::fputs(CommandUsage("demo").c_str(), err);
    return ExitCode::kCommandLineWrong;
  }
  std::string folder = args.empty() ? PluginFolder() : args[0];
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  if (!LoadAndListPlugins(loader, folder, out, &failure)) return Report(err, failure);

  int textures = 0;
  for (const auto& entry : directory.Entries()) {
    ClassDesc* cd = entry.second.desc;
    // The cast below checks nothing at run time, so classes of other kinds must be skipped here.
    if (cd->SuperClassID() != TEXMAP_CLASS_ID) continue;
    auto* tex = static_cast<Texmap*>(cd->Create(FALSE));
    if (!tex)
      return Report(err, {ExitCode::kInputWrong, entry.second.module->fileName +
                                                     " could not make a texture of class " +
                                                     cd->ClassName()});
    std::fprintf(out, "\nnew %s\n", DescribeTexture(tex, cd).c_str());
    tex->DeleteThis();
    ++textures;
  }
  // Modules that load but offer only other kinds of class still end in an error.
  if (textures == 0)
    return Report(err, {ExitCode::kInputWrong, "no module in " + folder + " offers a texture class"});
  std::fflush(out);
  return ExitCode::kDone;
}
