// Ctrl-C and Ctrl-Break (SIGINT under Wine): the program removes the files it has yet to finish
// and ends with ExitCode::kInterrupted, 130, as a shell reports a program that SIGINT ended.
// Under Wine a program run directly that leaves the ending to the system exits 0, which a farm
// would take for a finished frame.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Installs the handler; main calls it first, so that an interrupt before the first file ends
// the program so too.
void InstallInterruptHandler();

// The files that an interrupt removes: temporary files being written, and locks held. create()
// makes the file and returns its handle (INVALID_HANDLE_VALUE when it cannot), which the handler
// closes under its writer before it removes the file: a file still open would stay until the
// process is gone. The handler takes the lock that create() runs under and keeps it to the end,
// so that no file is made once it began, and one under way is waited for.
HANDLE CreateRemovedOnInterrupt(const std::wstring& path, const std::function<HANDLE()>& create);

// Ends a file that CreateRemovedOnInterrupt made: end() closes its handle and puts the file in
// place or removes it, under the same lock, and the file is the handler's no more. A writer
// that the handler overtook half-way would hold a handle of its own to the file (the system's
// rename and removal open one), with which the file outlived the process for a moment, and a
// script that looked at once saw it. Once an interrupt came, this waits for the program's end.
void EndRemovedOnInterrupt(const std::wstring& path, const std::function<void()>& end);

// A file that CreateRemovedOnInterrupt made, which another name has taken over in one step
// under that lock (a rename made by create() of the new name).
void KeepOnInterrupt(const std::wstring& path);
