#include "plugin_loader.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "class_desc.h"
#include "file_system.h"
#include "host_paths.h"
#include "module_file_check.h"
#include "plugin_api.h"
#include "utf8.h"
#include "windows_error.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasDltExtension(const std::string& name) {
  // FindFirstFile's "*.dlt" also matches "x.dltx" through its 8.3 short name.
  return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".dlt";
}

std::string Hex8Upper(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", value);
  return text;
}

// Why LoadLibrary may have failed, in terms a plug-in author can act on: what the file's own
// headers show (not a Windows executable, another machine, a DLL it needs that is not there)
// comes before the system's text, which alone can be "Module not found" for a file that exists.
std::string LoadFailureReason(const std::string& path, DWORD error) {
  std::vector<std::string> folders = {FolderOf(path), ExeFolder()};
  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length > 0 && length < MAX_PATH) folders.push_back(Narrow(system));
  std::string problem = ModuleFileProblem(path, folders);
  return "not a loadable module: " + (problem.empty() ? problem : problem + "; ") +
         "LoadLibrary failed: " + WindowsErrorText(error, FileNameOf(path));
}

HMODULE LoadPluginLibrary(const std::string& fullPath, DWORD* error) {
  // No message box for a missing dependency or a bad image: the host reports the error itself.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The module's own folder for its private DLLs, then the host's folder for the SDK DLLs,
  // then the system: LOAD_WITH_ALTERED_SEARCH_PATH alone would leave out the host's folder.
  HMODULE module =
      LoadLibraryExW(Widen(fullPath).c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  *error = module == nullptr ? GetLastError() : 0;
  if (module == nullptr && *error == ERROR_INVALID_PARAMETER) {
    // A system without the LOAD_LIBRARY_SEARCH flags.
    module = LoadLibraryExW(Widen(fullPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    *error = module == nullptr ? GetLastError() : 0;
  }
  SetErrorMode(oldMode);
  return module;
}

// An export by name, as the function type that plugin_api.h gives it. The detour through a
// plain function pointer tells the compiler that the change of type is meant.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

PluginLoader::PluginLoader(ClassDirectory* directory) : directory_(directory) {}

PluginLoader::~PluginLoader() {
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
    directory_->RemoveModule(it->get());
    FreeLibrary((*it)->handle);
  }
}

bool PluginLoader::LoadFolder(const std::string& folder, Failure* failure) {
  auto fail = [&](const std::string& why) {
    return Fail(failure, ExitCode::kEnvironmentFailed, "plug-in folder \"" + folder + "\" " + why);
  };
  DWORD attributes = PathAttributes(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return fail("does not exist");
    return fail("cannot be read: " + WindowsErrorText(code));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail("is a file, not a folder");

  std::vector<std::string> names;
  std::vector<FoundFile> found;
  DWORD code = 0;
  if (!FindFiles(JoinPath(folder, "*.dlt"), &found, &code))
    return fail("cannot be read: " + WindowsErrorText(code));
  for (const FoundFile& file : found)
    if ((file.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && HasDltExtension(file.name))
      names.push_back(file.name);

  // The order decides which of two modules with the same class ID wins, so it must not depend
  // on the file system's listing order; case is ignored as Windows ignores it in names.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  for (const std::string& name : names) LoadModule(JoinPath(folder, name));
  return true;
}

bool PluginLoader::LoadModule(const std::string& path) {
  auto module = std::make_unique<PluginModule>();
  module->fileName = FileNameOf(path);
  module->path = FullPath(path);

  std::string damage = ModuleFileDamage(module->path);
  if (!damage.empty()) {
    refusals_.push_back({module->fileName, module->path, "not a loadable module: " + damage});
    return false;
  }
  DWORD error = 0;
  module->handle = LoadPluginLibrary(module->path, &error);
  if (module->handle == nullptr) {
    refusals_.push_back({module->fileName, module->path, LoadFailureReason(module->path, error)});
    return false;
  }

  std::string reason = CheckContract(module.get());
  if (!reason.empty()) {
    FreeLibrary(module->handle);
    refusals_.push_back({module->fileName, module->path, reason});
    return false;
  }

  for (ClassDesc* desc : module->classes) directory_->Add(desc->ClassID(), desc, module.get());
  modules_.push_back(std::move(module));
  return true;
}

std::string PluginLoader::CheckContract(PluginModule* module) {
  HMODULE handle = module->handle;
  auto description = Export<LibDescriptionFn>(handle, "LibDescription");
  auto numberClasses = Export<LibNumberClassesFn>(handle, "LibNumberClasses");
  auto classDesc = Export<LibClassDescFn>(handle, "LibClassDesc");
  auto version = Export<LibVersionFn>(handle, "LibVersion");
  auto canAutoDefer = Export<CanAutoDeferFn>(handle, "CanAutoDefer");

  std::string missing;
  auto note = [&missing](bool present, const char* name) {
    if (!present) missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  note(description != nullptr, "LibDescription");
  note(numberClasses != nullptr, "LibNumberClasses");
  note(classDesc != nullptr, "LibClassDesc");
  note(version != nullptr, "LibVersion");
  note(canAutoDefer != nullptr, "CanAutoDefer");
  if (!missing.empty()) return "does not export " + missing;

  // The version is checked before anything else is called, since a module built for another
  // interface may not even agree on what the other exports return.
  module->version = version();
  if (module->version != PLUGIN_API_VERSION) {
    return "LibVersion " + Hex8Upper(module->version) + ", the host needs " +
           Hex8Upper(PLUGIN_API_VERSION);
  }
  module->description = TextOrNone(description());
  module->canAutoDefer = canAutoDefer() != 0;

  int count = numberClasses();
  if (count < 0) return "LibNumberClasses() is " + std::to_string(count) + ", less than 0";
  for (int i = 0; i < count; ++i) {
    ClassDesc* desc = classDesc(i);
    if (desc == nullptr) {
      return "LibClassDesc(" + std::to_string(i) + ") is null, though LibNumberClasses() is " +
             std::to_string(count);
    }
    module->classes.push_back(desc);
  }

  // All IDs are checked before any is registered, so that a refused module leaves no trace.
  for (size_t i = 0; i < module->classes.size(); ++i) {
    ClassDesc* desc = module->classes[i];
    Class_ID id = desc->ClassID();
    std::string what =
        "class \"" + TextOrNone(desc->ClassName()) + "\" " + ClassIdText(id);
    if (const ClassDirectory::Entry* taken = directory_->Find(id)) {
      return what + " is already registered by " + taken->module->fileName + " (its class \"" +
             TextOrNone(taken->desc->ClassName()) + "\")";
    }
    for (size_t j = 0; j < i; ++j) {
      if (module->classes[j]->ClassID() == id) {
        return what + " has the ID of this module's LibClassDesc(" + std::to_string(j) +
               "), class \"" + TextOrNone(module->classes[j]->ClassName()) + "\"";
      }
    }
  }
  return std::string();
}
