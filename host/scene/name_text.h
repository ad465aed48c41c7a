// The text of a scene's names (textures, materials, shapes, G-buffer ids) and file names. They
// are shown in mattes, messages and the editor, and written back to files; a control character
// in one (U+0000 to U+001F, U+007F) would cut it short where a NUL ends it ("\u0000" became no
// name at all) or break the line it is shown on, so both scene readers refuse it.
#pragma once

#include <string>

// Empty when `text` holds no control character; else what is wrong, as "holds the control
// character U+0000 at byte 3".
[[nodiscard]] std::string ControlCharacterProblem(const std::string& text);
