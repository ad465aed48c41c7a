// JSON text as scene files take it: what Json::parse takes, less what would silently lose what a
// person wrote, and less depth than would exhaust the stack of what reads it (a scene nests six
// deep; 100,000 nested arrays crashed the parse). A key given twice in one object is refused (the parser would keep the last), and
// a number too large for a double (1e400) is an error of its own place, not a library message.
#pragma once

#include <string>

#include "json_values.h"

// False with *error (scene_read_error.h) at the place of the fault, whose message reads "PATH:LINE:COLUMN:
// JSON syntax error: ..." for text that is not JSON, "PATH:LINE:COLUMN: /camera/fov: the number
// 1e400 is too large" for a number that does not fit, "PATH:LINE:COLUMN: /image/width: the key
// "width" is given twice in one object" for a repeated key (at its second value), "PATH:LINE:COLUMN: /a/0/0: the values nest
// deeper than 512 objects and arrays".
constexpr size_t kMaxJsonDepth = 512;

[[nodiscard]] bool ParseStrictJson(const std::string& text, Json* root, SceneReadError* error);
