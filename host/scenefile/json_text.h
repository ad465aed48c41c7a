// JSON text that a person wrote, changed where its values changed and nowhere else.
//
// EditJsonText takes a file's text and two descriptions of what it holds, `before` (what the
// text meant when read) and `after`. Where the two are equal, the file's text is kept as it
// was, spacing, number spelling and key order included; a value that changed is written anew
// in place; a key that `after` adds goes at the end of its object; an object losing a key is
// written anew. So a text edited with before == after comes back byte for byte.
#pragma once

#include <string>

#include "json_values.h"

// `text` must be the JSON text that was read (LoadSceneText has checked it).
std::string EditJsonText(const std::string& text, const Json& before, const Json& after);

// A whole file: the top object's members a line each, and their members a line each.
std::string JsonFileText(const Json& value);
