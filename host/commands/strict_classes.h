// --strict, as host render and host info take it: a scene that uses a class no loaded module
// offers is refused, since its objects would render as the class's defaults, black for most
// maps. On a farm that is a wrong frame nobody looks at until the end. The machine lacks a
// module that another may have: an environment failure.
#pragma once

#include <string>
#include <vector>

#include "exit_code.h"
#include "open_scene.h"

// The ids of the missing classes, "(0x.., 0x..), ...", empty when none. A missing class's
// parameter blocks go without a word of their own: they go with its objects.
std::string MissingClassIds(const std::vector<MissingClass>& missing);

// The refusal of `scene` for the classes `ids` (MissingClassIds, not empty).
Failure StrictRefusal(const std::string& scene, const std::string& ids);
