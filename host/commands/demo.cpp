#include "demo.h"

#include <cstdio>

#include "class_desc.h"
#include "host_paths.h"
#include "plugin_listing.h"
#include "texmap.h"
#include "texture_report.h"

// The demo: load the plug-in folder, list what it offers, then make one
// texture of every texture class and describe it.
int RunDemo(const std::vector<std::string>& args) {
  std::string folder = args.empty() ? PluginFolder() : args[0];
  ClassDirectory directory;
  PluginLoader loader(&directory);
  if (!LoadAndListPlugins(loader, folder, stdout, stderr)) return 2;

  int textures = 0;
  for (const auto& entry : directory.Entries()) {
    ClassDesc* cd = entry.second.desc;
    if (cd->SuperClassID() != TEXMAP_CLASS_ID) continue;
    auto* tex = static_cast<Texmap*>(cd->Create(FALSE));
    if (!tex) {
      std::fprintf(stderr, "host: %s could not make a texture of class %s\n",
                   entry.second.module->fileName.c_str(), cd->ClassName());
      return 1;
    }
    std::printf("\nnew %s\n", DescribeTexture(tex, cd).c_str());
    tex->DeleteThis();
    ++textures;
  }
  if (textures == 0) {
    std::fprintf(stderr, "host: no module in %s offers a texture class\n", folder.c_str());
    return 1;
  }
  std::fflush(stdout);
  return 0;
}
