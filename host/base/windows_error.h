// Windows error numbers as text for the host's messages.
#pragma once

#include <windows.h>

#include <string>

// FormatMessage's text for `error` and the number, e.g. "Access denied (error 5)". A text
// that names its subject as %1 ("Bad EXE format for %1") gets `subject` there; a text with
// other inserts, which the host cannot fill, is left out. Codes past 0xFFFF show in hex.
std::string WindowsErrorText(DWORD error, const std::string& subject = "it");
