// JSON text as scene files take it: what Json::parse takes, less what would silently lose what a
// person wrote. A key given twice in one object is refused (the parser would keep the last), and
// a number too large for a double (1e400) is an error of its own place, not a library message.
#pragma once

#include <string>

#include "json_values.h"

// False with *error naming the file (`path`) and the place: "PATH:LINE:COLUMN: JSON syntax
// error: ..." for text that is not JSON, "PATH:LINE:COLUMN: /camera/fov: the number 1e400 is too
// large" for a number that does not fit, "PATH: /image/width: the key "width" is given twice in
// one object" for a repeated key.
bool ParseStrictJson(const std::string& text, const std::string& path, Json* root,
                     std::string* error);
