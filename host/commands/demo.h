// `host demo`: a look at what the plug-ins offer, without a scene: the plug-in listing of
// `host plugins`, then one new texture of every texture class with its parameter block,
// references and sub-texture slots.
#pragma once

#include <string>
#include <vector>

// Runs it with the arguments after "demo" ([DIR], the plug-in folder). Returns the exit code.
int RunDemo(const std::vector<std::string>& args);
