// A place in a scene file's JSON: its JSON pointer ("/textures/spots/params/size") and, when the
// place was made from the file's text, where that text puts it (line and column) and how it
// writes the value there ("1e308", not the 1e+308 that the parsed number prints as).
#pragma once

#include <cstddef>
#include <string>

struct JsonTextSpot {
  size_t begin = 0, end = 0;  // bytes of the value's text
  int line = 0, column = 0;   // of its first byte, counted from 1; 0 when not found
};

class JsonPlace {
 public:
  JsonPlace() = default;
  // The top of `text`, which must outlive the places made from it.
  explicit JsonPlace(const std::string* text) : text_(text) {}

  JsonPlace operator/(const std::string& key) const;
  JsonPlace operator/(size_t index) const;
  std::string Text() const { return pointer_.empty() ? "/" : pointer_; }
  // The JSON pointer itself: empty for the top.
  const std::string& Pointer() const { return pointer_; }
  // The parent's place ("/camera" for "/camera/target"); the top's is itself.
  JsonPlace Parent() const;
  bool HasText() const { return text_ != nullptr; }

  // Where the value lies in the text; a place the text does not hold (a value left at its
  // default) gives the spot of the nearest object or array around it. Line 0 without a text.
  JsonTextSpot Spot() const;
  // The value's text as the file writes it; empty without a text or when it is not there.
  std::string Written() const;
  // How a message starts: "PATH:LINE:COLUMN: /camera/fov", without line and column when the
  // place has no text; `path` may be empty, for the place alone.
  std::string Where(const std::string& path) const;

 private:
  std::string pointer_;
  const std::string* text_ = nullptr;
};

// The spot that `pointer` names in JSON `text` (checked as JSON up to there), or the nearest
// enclosing value's; *found says whether the value itself is there. `nth` picks among the values
// of a key that its object gives more than once.
JsonTextSpot FindInJsonText(const std::string& text, const std::string& pointer, bool* found,
                            int nth = 1);
