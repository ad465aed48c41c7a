// Why a module file cannot load, read from its own headers, for when LoadLibrary's error says
// too little: "Module not found" for a file that is there (one of its DLLs is not), or a status
// code that the system has no Windows error text for.
#pragma once

#include <string>
#include <vector>

// The first fault found, such as "it is built for x86-64 (machine 0x8664), the host loads only
// 32-bit x86 modules" or "it needs missing.dll, which is in none of the folders searched", or
// the empty string when the headers show none. `searchFolders` are where the module's DLLs may
// be: its own folder, the host's, the system's.
std::string ModuleFileProblem(const std::string& path,
                              const std::vector<std::string>& searchFolders);

// Damage that must keep the file from LoadLibrary altogether, since the system's loader may not
// come back from it (an import table outside the file's sections hangs Wine's): the reason, or
// the empty string.
std::string ModuleFileDamage(const std::string& path);
