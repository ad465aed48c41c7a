#include "strict_json.h"

#include <cstdio>
#include <set>
#include <vector>

namespace {

// Walks the text once before it is parsed for real, keeping the place of each value and the
// keys each open object has had.
class StrictCheck : public nlohmann::json_sax<Json> {
 public:
  explicit StrictCheck(const std::string& text) : text_(text) {}

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }

  bool start_object(std::size_t) override { return Open(true); }
  bool key(string_t& key) override {
    Level& level = levels_.back();
    level.key = key;
    if (!level.keys.insert(key).second) {
      std::string place = Place();
      bool found;
      JsonTextSpot spot = FindInJsonText(text_, place, &found, 2);  // where it is given again
      error_ = {":" + std::to_string(spot.line) + ":" + std::to_string(spot.column) + ": " + place,
                "the key \"" + key + "\" is given twice in one object"};
      return false;
    }
    return true;
  }
  bool end_object() override { return End(); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return End(); }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    std::string message = e.what();
    int line = 0, column = 0;
    size_t at = message.find(" line ");
    if (at == std::string::npos ||
        std::sscanf(message.c_str() + at, " line %d, column %d", &line, &column) != 2)
      LineAndColumn(position, &line, &column);
    std::string where = ":" + std::to_string(line) + ":" + std::to_string(column);
    if (e.id == 406)  // a number the parser cannot hold
      error_ = {where + ": " + Place(), "the number " + token + " is too large"};
    else
      error_ = {where, "JSON syntax error: " + Reason(message)};
    return false;
  }

  const SceneReadError& Error() const { return error_; }

 private:
  struct Level {
    bool object;
    size_t index;  // of the next element, in an array
    std::string key;
    std::set<std::string> keys;
  };

  // A value starts: in an array it takes the next index.
  bool Value() {
    if (!levels_.empty() && !levels_.back().object) place_index_ = levels_.back().index++;
    return true;
  }
  // An object or an array starts, within the depth that scene files may nest to.
  bool Open(bool object) {
    Value();
    if (levels_.size() >= kMaxJsonDepth) {
      std::string place = Place();
      bool found;
      JsonTextSpot spot = FindInJsonText(text_, place, &found);
      error_ = {":" + std::to_string(spot.line) + ":" + std::to_string(spot.column) + ": " + place,
                "the values nest deeper than " + std::to_string(kMaxJsonDepth) +
                    " objects and arrays"};
      return false;
    }
    levels_.push_back({object, 0, {}, {}});
    return true;
  }
  bool End() {
    levels_.pop_back();
    return true;
  }

  // The JSON pointer of the value being read: its parents' keys and indices.
  std::string Place() const {
    std::string pointer;
    for (size_t i = 0; i < levels_.size(); ++i) {
      const Level& level = levels_[i];
      if (level.object)
        pointer += "/" + level.key;
      else if (level.index > 0)
        pointer += "/" + std::to_string(level.index - 1);
    }
    return pointer.empty() ? "/" : pointer;
  }

  // Of the last byte read, at `position` bytes in.
  void LineAndColumn(size_t position, int* line, int* column) const {
    *line = 1, *column = 0;
    for (size_t i = 0; i < position && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++*line;
        *column = 0;
      } else {
        ++*column;
      }
    }
  }

  // nlohmann's text after its prefix and place: "[json.exception.parse_error.101] parse error
  // at line 3, column 5: what".
  static std::string Reason(const std::string& message) {
    size_t at = message.find(" line ");
    size_t colon = message.find(": ", at == std::string::npos ? 0 : at);
    return colon == std::string::npos ? message : message.substr(colon + 2);
  }

  const std::string& text_;
  std::vector<Level> levels_;
  size_t place_index_ = 0;
  SceneReadError error_;
};

}  // namespace

bool ParseStrictJson(const std::string& text, Json* root, SceneReadError* error) {
  StrictCheck check(text);
  if (!Json::sax_parse(text, &check)) {
    *error = check.Error();
    return false;
  }
  *root = Json::parse(text);
  return true;
}
