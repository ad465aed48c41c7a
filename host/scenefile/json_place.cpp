#include "json_place.h"

#include <cstring>
#include <vector>

#include "json_library.h"

namespace {

// Walks checked JSON text without building it, down the tokens of a pointer only.
class TextWalk {
 public:
  // From the top, past a byte order mark, which the JSON library passes over too.
  explicit TextWalk(const std::string& text)
      : text_(text), at_(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0) {}
  TextWalk(const std::string& text, size_t at) : text_(text), at_(at) {}

  size_t At() const { return at_; }
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Blanks() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_]) ++at_;
  }
  // Past the string that starts here.
  void String() {
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_)
      if (text_[at_] == '\\') ++at_;
    ++at_;
  }
  // Past the value that starts here, nested ones counted rather than recursed into.
  void Value() {
    int depth = 0;
    do {
      char c = Peek();
      if (c == '"') {
        String();
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth, ++at_;
      } else if (c == '}' || c == ']') {
        --depth, ++at_;
      } else if (depth > 0) {
        ++at_;
      } else {
        while (at_ < text_.size() && !std::strchr(" \t\r\n,]}", text_[at_])) ++at_;
      }
    } while (depth > 0 && at_ < text_.size());
  }
  // The key of the string that starts here, decoded, and past it.
  std::string Key() {
    size_t begin = at_;
    String();
    std::string raw = text_.substr(begin + 1, at_ - begin - 2);
    if (raw.find('\\') == std::string::npos) return raw;
    return nlohmann::json::parse(text_.substr(begin, at_ - begin)).get<std::string>();
  }
  // Moves to the member `token` of the object or array that starts here (to its `nth` in an
  // object that gives a key more than once); false when it has none.
  bool Enter(const std::string& token, int nth = 1) {
    char open = Peek();
    if (open != '{' && open != '[') return false;
    ++at_;
    for (size_t index = 0;; ++index) {
      Blanks();
      if (Peek() == '}' || Peek() == ']' || at_ >= text_.size()) return false;
      if (open == '{') {
        std::string key = Key();
        Blanks();
        ++at_;  // ':'
        Blanks();
        if (key == token && --nth == 0) return true;
      } else {
        Blanks();
        if (std::to_string(index) == token) return true;
      }
      Value();
      Blanks();
      if (Peek() == ',') ++at_;
    }
  }

 private:
  const std::string& text_;
  size_t at_;
};

std::vector<std::string> Tokens(const std::string& pointer) {
  std::vector<std::string> tokens;
  for (size_t at = 0; at < pointer.size();) {
    size_t next = pointer.find('/', at + 1);
    if (next == std::string::npos) next = pointer.size();
    std::string token;
    for (size_t i = at + 1; i < next; ++i) {
      if (pointer[i] == '~' && i + 1 < next) {
        token += pointer[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        token += pointer[i];
      }
    }
    tokens.push_back(token);
    at = next;
  }
  return tokens;
}

}  // namespace

JsonPlace JsonPlace::operator/(const std::string& key) const {
  JsonPlace next(text_);
  // JSON pointers escape "~" and "/" inside keys.
  std::string escaped;
  for (char c : key) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  next.pointer_ = pointer_ + "/" + escaped;
  return next;
}

JsonPlace JsonPlace::operator/(size_t index) const {
  JsonPlace next(text_);
  next.pointer_ = pointer_ + "/" + std::to_string(index);
  return next;
}

JsonPlace JsonPlace::Parent() const {
  JsonPlace parent(text_);
  size_t cut = pointer_.rfind('/');
  parent.pointer_ = cut == std::string::npos ? std::string() : pointer_.substr(0, cut);
  return parent;
}

JsonTextSpot JsonPlace::Spot() const {
  bool found;
  return text_ ? FindInJsonText(*text_, pointer_, &found) : JsonTextSpot{};
}

std::string JsonPlace::Written() const {
  if (!text_) return std::string();
  bool found;
  JsonTextSpot spot = FindInJsonText(*text_, pointer_, &found);
  return found ? text_->substr(spot.begin, spot.end - spot.begin) : std::string();
}

std::string JsonPlace::Where(const std::string& path) const {
  JsonTextSpot spot = Spot();
  std::string at = spot.line ? ":" + std::to_string(spot.line) + ":" + std::to_string(spot.column)
                             : std::string();
  return path + at + ": " + Text();
}

JsonTextSpot FindInJsonText(const std::string& text, const std::string& pointer, bool* found,
                            int nth) {
  TextWalk walk(text);
  walk.Blanks();
  size_t begin = walk.At();
  *found = true;
  const std::vector<std::string> tokens = Tokens(pointer);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!walk.Enter(tokens[i], i + 1 == tokens.size() ? nth : 1)) {
      *found = false;
      break;
    }
    begin = walk.At();
  }
  JsonTextSpot spot;
  spot.begin = begin;
  TextWalk value(text, begin);
  value.Value();
  spot.end = value.At();
  spot.line = 1;
  spot.column = 1;
  for (size_t i = 0; i < begin && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++spot.line;
      spot.column = 1;
    } else {
      ++spot.column;
    }
  }
  return spot;
}
