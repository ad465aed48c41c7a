/*
 * Turns parsed JSON values into range-checked floats, ints, strings and points, and ends the
 * reading at the first value that does not fit. The readers test the type before they convert, and
 * hand a mismatch to Stop, which throws, so the lines after a check can rely on it. The wording of
 * a refusal comes from the helpers that describe the value and its range.
 */
#include "json_values.h"

#include <cmath>

namespace {

// A bound of a range: a whole one whole (-2147483648), else to a float's precision.
std::string Number(double v) {
  char text[32];
  // Seven digits would blur a large whole bound: 2147483647 would print as 2.147484e+09. The limit
  // of 1e15 keeps huge ones out, as the largest float is whole too and its 39 digits would not fit
  // the 32 bytes.
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", v);
  else
    std::snprintf(text, sizeof text, "%.7g", v);
  return text;
}

void ExpectNumber(const Json& value, const JsonPlace& place, const char* what) {
  if (!value.is_number())
    Stop(place, "expected " + std::string(what) + ", found " + Describe(value));
}

}  // namespace

void Stop(const JsonPlace& place, const std::string& what) {
  throw SceneReadError{place.Where(""), what};
}

std::string Describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::string: {
      std::string text = value.get<std::string>();
      if (text.size() > 40) text = text.substr(0, 37) + "...";
      return "the string \"" + text + "\"";
    }
    case Json::value_t::array:
      return value.empty() ? "an empty array"
                           : "an array of " + std::to_string(value.size()) + " values";
    case Json::value_t::object:
      return "an object";
    default:
      return "the number " + value.dump();
  }
}

std::string NumberText(const Json& value, const JsonPlace& place) {
  std::string written = place.Written();
  return written.empty() ? value.dump() : written;
}

std::string OutsideRange(const Json& value, const JsonPlace& place, double low, double high) {
  return "the number " + NumberText(value, place) + " lies outside the range " + Number(low) +
         " to " + Number(high);
}

std::string QuotedList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  return list;
}

void ExpectObject(const Json& value, const JsonPlace& place,
                  std::initializer_list<const char*> allowed) {
  // Passing `allowed` on as it is would call this same overload without end.
  ExpectObject(value, place, std::vector<std::string>(allowed.begin(), allowed.end()));
}

void ExpectObject(const Json& value, const JsonPlace& place,
                  const std::vector<std::string>& allowed) {
  if (!value.is_object()) Stop(place, "expected an object, found " + Describe(value));
  for (const auto& item : value.items()) {
    // Just the keys present are checked: an empty object passes, and a missing key is left to the
    // caller.
    bool known = false;
    for (const std::string& key : allowed) known = known || item.key() == key;
    if (!known)
      Stop(place / item.key(),
           "unknown key \"" + item.key() + "\"; expected one of " + QuotedList(allowed));
  }
}

float ReadFloat(const Json& value, const JsonPlace& place, float low, float high) {
  ExpectNumber(value, place, "a number");
  double v = value.get<double>();
  // Written as a negation so that NaN, which fails both comparisons, is refused as well.
  if (!(v >= low && v <= high)) Stop(place, OutsideRange(value, place, low, high));
  return static_cast<float>(v);
}

int ReadInt(const Json& value, const JsonPlace& place, int low, int high) {
  ExpectNumber(value, place, "a whole number");
  double v = value.get<double>();
  if (v != std::floor(v)) Stop(place, "expected a whole number, found " + Describe(value));
  // The double is checked before the cast, since converting one that an int cannot hold is
  // undefined.
  if (!(v >= low && v <= high)) Stop(place, OutsideRange(value, place, low, high));
  return static_cast<int>(v);
}

std::string ReadString(const Json& value, const JsonPlace& place) {
  if (!value.is_string()) Stop(place, "expected a string, found " + Describe(value));
  return value.get<std::string>();
}

Point3 ReadPoint(const Json& value, const JsonPlace& place) {
  if (!value.is_array() || value.size() != 3)
    Stop(place, "expected an array of 3 numbers [x, y, z], found " + Describe(value));
  Point3 p;
  // The index joins the place, so a wrong y is reported at element 1 and not at the whole array.
  for (int i = 0; i < 3; ++i) p[i] = ReadFloat(value[i], place / i, -1e6f, 1e6f);
  return p;
}
