// Files that appear whole or not at all: written under a temporary name beside the target and
// renamed over it once complete, so that a reader never sees half a file, and a failed write
// leaves whatever was there before.
#pragma once

#include <functional>
#include <string>

#include "exit_code.h"

// Calls write(temporaryPath), which returns false on failure, then renames the file to `path`.
// False with *failure set ("path: what went wrong", an environment failure) when either
// step fails; the temporary file is
// then removed, as it is when the user stops the program with Ctrl-C or Ctrl-Break. A temporary
// file of `path` that a process no longer running left behind is removed first.
bool WriteAtomically(const std::string& path,
                     const std::function<bool(const std::string& temporaryPath)>& write,
                     Failure* failure);

// True when a file can be created in `folder`; false with *failure naming the folder and the
// system's reason. Creates the folder (one level) when it does not exist. A folder that cannot
// be made or written is an environment failure; a file in its place, a mistake of the command line.
bool PrepareOutputFolder(const std::string& folder, Failure* failure);
