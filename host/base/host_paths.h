// Where the host finds its own files: everything relative to the folder of host.exe, so that
// the result does not depend on the current folder.
#pragma once

#include <string>

// The folder of the running executable, without a trailing backslash.
std::string ExeFolder();

// The `plugins` folder beside the executable, where the build puts the real modules.
std::string DefaultPluginFolder();

// The folder every command loads its modules from: the one given by `--plugins DIR` on the
// command line, otherwise the default. A farm keeps one host and several module folders on a
// shared disk, so the folder cannot be tied to where host.exe lies.
std::string PluginFolder();
void ChoosePluginFolder(const std::string& folder);

// A path that names its drive or starts at a root: C:\x, \\server\x, \x or /x.
bool IsAbsolutePath(const std::string& path);

// folder + "\" + name, without doubling a separator that folder already ends with; "/" in
// place of "\" when folder uses only forward slashes.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a file's path, without the separator; "." for a bare name.
std::string FolderOf(const std::string& path);

// The name after the last separator; the whole path for a bare name.
std::string FileNameOf(const std::string& path);
