// Names of mattes as one line of text, the way compositing tools' matte nodes take them: each
// name in double quotes, a quote or backslash within it after a backslash, names separated by
// ", ". Reading takes the same, and also bare names (no quotes) between commas, spaces around
// them dropped; a bare name cannot hold a comma or a quote.
#pragma once

#include <string>
#include <vector>

std::string QuoteMatteNames(const std::vector<std::string>& names);

// False with *error saying what and at which character (from 1) when the text is not such a
// list: an unclosed quote, text after a closing quote, an empty name, a quote in a bare name.
bool ParseMatteNames(const std::string& text, std::vector<std::string>* names,
                     std::string* error);
