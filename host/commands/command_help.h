// What each command takes and does, as `host --help`, `host COMMAND --help` and a command's
// own mistakes print it: one text a command, kept here so that all three say the same.
#pragma once

#include <cstdio>
#include <string>

// "usage: host render SCENE [--out DIR] ...\n": the command's usage lines; empty for a name
// that is no command.
std::string CommandUsage(const std::string& command);
// The usage lines and what the command does and each option means, for `host COMMAND --help`;
// false for a name that is no command.
bool PrintCommandHelp(const std::string& command, FILE* to);
// "Orvanti host 1.0": the program and its version, as the files it writes record them.
void PrintVersion(FILE* to);
// Every command, a few lines each, for `host --help`.
void PrintCommandList(FILE* to);
