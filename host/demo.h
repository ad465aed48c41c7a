// `host demo`: the short tour that a new user runs first.
#pragma once

#include <string>
#include <vector>

// Runs the demo with the arguments after "demo" ([DIR], the plug-in folder). Returns the exit
// code. For now it lists the plug-ins as `host plugins` does.
int RunDemo(const std::vector<std::string>& args);
