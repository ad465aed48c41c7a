#include "host_paths.h"

#include <windows.h>

#include <vector>

#include "utf8.h"

std::string ExeFolder() {
  // A path may exceed MAX_PATH; GetModuleFileNameW says so only by filling the buffer.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return ".";
    if (length < buffer.size()) {
      return FolderOf(Narrow(std::wstring(buffer.data(), length)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string DefaultPluginFolder() { return JoinPath(ExeFolder(), "plugins"); }

namespace {
std::string chosenPluginFolder;
}

std::string PluginFolder() {
  return chosenPluginFolder.empty() ? DefaultPluginFolder() : chosenPluginFolder;
}

void ChoosePluginFolder(const std::string& folder) { chosenPluginFolder = folder; }

bool IsAbsolutePath(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') ||
         (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  if (last == '\\' || last == '/') return folder + name;
  // A folder written with forward slashes, as a user on a Unix shell types it, stays that way:
  // a path printed half in one style and half in the other looks broken.
  bool forward = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
  return folder + (forward ? "/" : "\\") + name;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
