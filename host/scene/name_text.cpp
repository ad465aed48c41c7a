/*
 * Finds the first control character in a name; bytes from 0x80 up, as UTF-8 uses, pass.
 */
#include "name_text.h"

#include <cstdio>

std::string ControlCharacterProblem(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since a negative char would fail the comparison below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7F) continue;
    char what[80];
    std::snprintf(what, sizeof what, "holds the control character U+%04X at byte %u", c,
                  static_cast<unsigned>(i));
    return what;
  }
  return std::string();
}
