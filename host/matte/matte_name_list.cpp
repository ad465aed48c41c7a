/*
 * Converts between a list of matte names and one line of text. QuoteMatteNames writes each name
 * quoted and escaped; ParseMatteNames scans the text once, a name per round, and undoes those
 * escapes.
 */
#include "matte_name_list.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string QuoteMatteNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // Even an empty name adds its quotes, so text is empty only before the first name.
    if (!text.empty()) text += ", ";
    text += '"';
    for (char c : name) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

bool ParseMatteNames(const std::string& text, std::vector<std::string>* names,
                     std::string* error) {
  names->clear();
  size_t i = 0, n = text.size();
  auto fail = [&](size_t at, const std::string& what) {
    *error = "character " + std::to_string(at + 1) + ": " + what;
    // A failure leaves no partial list.
    names->clear();
    return false;
  };
  for (;;) {
    while (i < n && IsSpace(text[i])) ++i;
    std::string name;
    size_t start = i;
    if (i < n && text[i] == '"') {
      for (++i;; ++i) {
        if (i == n) return fail(start, "the quote opened here is not closed");
        // Any character after a backslash is taken literally, so an escaped quote does not end the
        // name.
        if (text[i] == '\\' && i + 1 < n) {
          name += text[++i];
        } else if (text[i] == '"') {
          // Steps past the closing quote, since break skips the loop's own ++i.
          ++i;
          break;
        } else {
          name += text[i];
        }
      }
      while (i < n && IsSpace(text[i])) ++i;
      if (i < n && text[i] != ',') return fail(i, "a comma must follow a quoted name");
      if (name.empty()) return fail(start, "an empty name");
    } else {
      while (i < n && text[i] != ',') {
        if (text[i] == '"') return fail(i, "a quote within a bare name; quote the whole name");
        name += text[i++];
      }
      while (!name.empty() && IsSpace(name.back())) name.pop_back();
      if (name.empty()) return fail(start, "an empty name");
    }
    names->push_back(name);
    // A comma promises another name, so "a," fails in the next round as an empty name.
    if (i == n) return true;
    ++i;  // the comma
  }
}
