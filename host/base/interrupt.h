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
// process is gone. create() is not called once an interrupt came, and the handler waits for one
// under way, so that no file made as the program ends is left behind.
HANDLE CreateRemovedOnInterrupt(const std::wstring& path, const std::function<HANDLE()>& create);
void KeepOnInterrupt(const std::wstring& path);

// True once an interrupt came: a file about to be put in place is not.
bool Interrupted();
