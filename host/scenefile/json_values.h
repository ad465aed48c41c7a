// Reading typed values out of a scene file's JSON, each with its place in the file, so that a
// wrong value is reported as: place, what was found, what was expected.
#pragma once

#include <initializer_list>
#include "json_library.h"
#include <string>
#include <vector>

#include "color.h"
#include "json_place.h"
#include "scene_read_error.h"

// Objects keep the order of the file, so that textures are made and reported in that order.
using Json = nlohmann::ordered_json;

// Ends the reading with a SceneReadError at `place` (scene_read_error.h).
[[noreturn]] void Stop(const JsonPlace& place, const std::string& what);

// The value as a message shows it: the string "abc", the number 2.5, an array of 3 values...
std::string Describe(const Json& value);

// A number as the file writes it ("1e308", "4294967360"), or as the library prints it when the
// place has no text.
std::string NumberText(const Json& value, const JsonPlace& place);

// "the number 1e308 lies outside the range 0 to 1000000".
std::string OutsideRange(const Json& value, const JsonPlace& place, double low, double high);

// Names quoted and joined with commas, for "expected one of ...".
std::string QuotedList(const std::vector<std::string>& names);

// Fails unless `value` is an object whose keys are all among `allowed`.
void ExpectObject(const Json& value, const JsonPlace& place,
                  std::initializer_list<const char*> allowed);
void ExpectObject(const Json& value, const JsonPlace& place,
                  const std::vector<std::string>& allowed);

// Numbers in a range, refused with the number as written: a float beyond what a float holds
// would be infinite, a whole number beyond 32 bits would wrap. A whole number may be written as a
// float that is exactly one (4.0).
float ReadFloat(const Json& value, const JsonPlace& place, float low, float high);
int ReadInt(const Json& value, const JsonPlace& place, int low, int high);
std::string ReadString(const Json& value, const JsonPlace& place);
Point3 ReadPoint(const Json& value, const JsonPlace& place);
