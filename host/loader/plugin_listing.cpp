/*
 * Loads a folder of plug-ins and prints one text built from the loader's modules, its refusals and
 * its class directory.
 */
#include "plugin_listing.h"

#include "class_desc.h"

namespace {

// Four hex digits are the least shown: 0x10 without a known name gives "0x0010", and a known name
// follows in brackets.
std::string SuperClassText(SClass_ID id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04lx", static_cast<unsigned long>(id));
  const char* name = SuperClassName(id);
  return name == nullptr ? std::string(hex) : std::string(hex) + " (" + name + ")";
}

}  // namespace

std::string DescribePlugins(const PluginLoader& loader) {
  std::string text;
  for (const auto& module : loader.Modules()) {
    text += module->fileName + ": " + module->description + "\n";
    for (ClassDesc* desc : module->classes) {
      text += "  " + TextOrNone(desc->ClassName()) + "\n";
      text += "    class ID       " + ClassIdText(desc->ClassID()) + "\n";
      text += "    super class    " + SuperClassText(desc->SuperClassID()) + "\n";
      text += "    category       " + TextOrNone(desc->Category()) + "\n";
      text += "    internal name  " + TextOrNone(desc->InternalName()) + "\n";
    }
  }
  for (const PluginLoader::Refusal& refusal : loader.Refusals()) {
    text += "refused " + refusal.fileName + ": " + refusal.reason + "\n";
  }
  // The class total comes from the directory, not from adding up the modules listed above.
  text += std::to_string(loader.Modules().size()) + " loaded, " +
          std::to_string(loader.Refusals().size()) + " refused, " +
          std::to_string(loader.Directory().Count()) + " classes\n";
  return text;
}

bool LoadAndListPlugins(PluginLoader& loader, const std::string& folder, FILE* out,
                        Failure* failure) {
  // A refused module does not make this false, so its reason still reaches the listing. Modules
  // that the loader already held are listed too.
  if (!loader.LoadFolder(folder, failure)) return false;
  std::fprintf(out, "plug-in folder %s\n%s", folder.c_str(), DescribePlugins(loader).c_str());
  std::fflush(out);
  return true;
}
