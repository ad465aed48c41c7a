/*
 * Finds the folder of the running program and joins names to folders, which together give the
 * default plugin folder.
 */
#include "host_paths.h"

#include <windows.h>

#include <vector>

std::string ExeFolder() {
  // A path may exceed MAX_PATH; GetModuleFileNameA says so only by filling the buffer.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return ".";
    if (length < buffer.size()) {
      std::string path(buffer.data(), length);
      size_t slash = path.find_last_of("\\/");
      return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    // A full buffer may hold a cut-off path, so the call is repeated with twice the room: 260
    // characters, then 520.
    buffer.resize(buffer.size() * 2);
  }
}

std::string DefaultPluginFolder() { return JoinPath(ExeFolder(), "plugins"); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Joining a separator to an empty folder would turn a relative name into one at the root of the
  // drive.
  if (folder.empty()) return name;
  char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}
