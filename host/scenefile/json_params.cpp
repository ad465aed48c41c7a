#include "json_params.h"

#include <windows.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include "animatable.h"
#include "animate_mode.h"
#include "file_system.h"
#include "for_each_param.h"
#include "host_paths.h"
#include "image_file.h"
#include "name_text.h"
#include "scene.h"
#include "scene_element.h"
#include "stored_paths.h"

namespace {

// Keys are set with the host's animate mode on; it is put back however the setting ends.
class AnimateModeOn {
 public:
  AnimateModeOn() : was_(AnimateMode()) { SetAnimateMode(TRUE); }
  ~AnimateModeOn() { SetAnimateMode(was_); }
  AnimateModeOn(const AnimateModeOn&) = delete;
  AnimateModeOn& operator=(const AnimateModeOn&) = delete;

 private:
  BOOL was_;
};

// The block checks a value against its range once it holds it; a number that a float or an int
// cannot hold must be refused before, as written, since it would reach the block as an infinity
// or wrapped. It is refused with the parameter's range, or the type's own where it has none.
void StopOutside(const ParamDef& def, const Json& value, const JsonPlace& place, double typeLow,
                 double typeHigh) {
  bool floats = def.type != TYPE_INT;
  double low = !def.hasRange ? typeLow : floats ? def.rangeLow.f : def.rangeLow.i;
  double high = !def.hasRange ? typeHigh : floats ? def.rangeHigh.f : def.rangeHigh.i;
  Stop(place, std::string(def.internalName) + ": " + OutsideRange(value, place, low, high));
}

float FloatOf(const ParamDef& def, const Json& value, const JsonPlace& place) {
  double v = value.get<double>();
  if (!(std::fabs(v) <= FLT_MAX)) StopOutside(def, value, place, -FLT_MAX, FLT_MAX);
  return static_cast<float>(v);
}

// A whole number, which may be written as a float that is exactly one (4.0).
int IntOf(const ParamDef& def, const Json& value, const JsonPlace& place) {
  double v = value.is_number() ? value.get<double>() : 0.5;
  if (!value.is_number() || v != std::floor(v))
    Stop(place, std::string(def.internalName) + " takes a whole number, found " + Describe(value));
  if (!(v >= INT_MIN && v <= INT_MAX)) StopOutside(def, value, place, INT_MIN, INT_MAX);
  return static_cast<int>(v);
}

// A colour is checked for its shape here and for its range by the block. Given as [r, g, b], it
// takes the alpha of the parameter's default: 1 for the maps' and lights' colours, 0 for the
// background, whose alpha is the picture's where no shape is hit.
AColor ReadColorValue(const ParamDef& def, const Json& value, const JsonPlace& place) {
  bool numbers = value.is_array() && (value.size() == 3 || value.size() == 4);
  for (size_t i = 0; numbers && i < value.size(); ++i) numbers = value[i].is_number();
  if (!numbers)
    Stop(place, std::string(def.internalName) +
                    " takes a colour [r, g, b] or [r, g, b, a], found " + Describe(value));
  float c[4] = {0, 0, 0, def.hasDefault ? def.defaultValue.rgba[3] : 1.0f};
  for (size_t i = 0; i < value.size(); ++i) c[i] = FloatOf(def, value[i], place / i);
  return AColor(c[0], c[1], c[2], c[3]);
}

// A point is checked for its shape here and for its range by the block.
Point3 ReadPointValue(const ParamDef& def, const Json& value, const JsonPlace& place) {
  bool numbers = value.is_array() && value.size() == 3;
  for (size_t i = 0; numbers && i < value.size(); ++i) numbers = value[i].is_number();
  if (!numbers)
    Stop(place,
         std::string(def.internalName) + " takes a point [x, y, z], found " + Describe(value));
  float c[3];
  for (size_t i = 0; i < 3; ++i) c[i] = FloatOf(def, value[i], place / i);
  return Point3(c[0], c[1], c[2]);
}

// An image file name as the file stores it (stored_paths.h), as the full path of an image that
// stb_image can read.
std::string CheckedImagePath(const std::string& fileName, const JsonPlace& place,
                             const ParamSources& sources) {
  if (fileName.empty())
    Stop(place, "filename is empty; expected the path of a PNG, JPEG or OpenEXR image");
  std::string path = ResolvedFilePath(fileName, sources.folder);
  std::string problem = ImageFileProblem(path);
  if (!problem.empty()) Stop(place, problem);
  return path;
}

void Refused(const ParamHandle& param, const JsonPlace& place) {
  Stop(place, param.block->LastError());
}

void SetOne(const ParamHandle& param, TimeValue t, const Json& value, const JsonPlace& place,
            const ParamSources& sources) {
  IParamBlock2* block = param.block;
  const ParamDef& def = *param.def;
  const std::string name = def.internalName;
  BOOL ok = FALSE;
  switch (def.type) {
    case TYPE_FLOAT:
      if (!value.is_number()) Stop(place, name + " takes a number, found " + Describe(value));
      ok = block->SetValue(def.id, t, FloatOf(def, value, place));
      break;
    case TYPE_INT:
      ok = block->SetValue(def.id, t, IntOf(def, value, place));
      break;
    case TYPE_CHOICE: {
      std::string words;
      for (int i = 0; i < def.choiceCount; ++i)
        words += std::string(i ? ", " : "") + "\"" + def.choices[i] + "\"";
      int index = value.is_string() ? ChoiceIndex(def, value.get<std::string>().c_str()) : -1;
      if (index < 0) Stop(place, name + " takes one of " + words + ", found " + Describe(value));
      ok = block->SetValue(def.id, t, index);
      break;
    }
    case TYPE_BOOL:
      if (!value.is_boolean()) Stop(place, name + " takes true or false, found " + Describe(value));
      ok = block->SetValue(def.id, t, value.get<bool>() ? 1 : 0);
      break;
    case TYPE_TEXMAP: {
      Texmap* map = nullptr;
      if (value.is_string()) {
        map = sources.scene->FindTexture(value.get<std::string>());
        if (!map)
          Stop(place, name + " refers to \"" + value.get<std::string>() +
                          "\", but no texture of the file has that name; the textures are: " +
                          sources.scene->TextureNames());
      } else if (!value.is_null()) {
        Stop(place,
             name + " takes the name of a texture of the file or null, found " + Describe(value));
      }
      ok = block->SetValue(def.id, t, map);
      break;
    }
    case TYPE_RGBA:
      ok = block->SetValue(def.id, t, ReadColorValue(def, value, place));
      break;
    case TYPE_POINT3:
      ok = block->SetValue(def.id, t, ReadPointValue(def, value, place));
      break;
    case TYPE_STRING: {
      if (!value.is_string()) Stop(place, name + " takes a string, found " + Describe(value));
      std::string text = value.get<std::string>();
      std::string problem = ControlCharacterProblem(text);
      if (!problem.empty()) Stop(place, name + " " + problem);
      // A model file is resolved here and read by the model reader once the scene is read.
      if (IsModelFileParam(block->GetDesc(), def.id))
        text = ResolvedFilePath(text, sources.folder);
      else if (def.flags & P_FILENAME)
        text = CheckedImagePath(text, place, sources);
      ok = block->SetValue(def.id, t, CStr(text.c_str()));
      break;
    }
    default:
      Stop(place,
           name + " has a type (" + std::to_string(def.type) + ") that scene files cannot set");
  }
  if (!ok) Refused(param, place);
}

}  // namespace

ParamHandle FindParam(Animatable* target, const std::string& name) {
  ParamHandle found;
  ForEachParam(target, [&](IParamBlock2* block, const ParamDef& def) {
    if (!found.block && def.internalName && name == def.internalName) found = {block, &def};
  });
  return found;
}

std::string ParamNames(Animatable* target) {
  std::string names;
  ForEachParam(target, [&](IParamBlock2*, const ParamDef& def) {
    names += (names.empty() ? "" : ", ") + std::string(def.internalName);
  });
  return names.empty() ? "(it has none)" : names;
}

void SetParam(const ParamHandle& param, const Json& value, const JsonPlace& place,
              const ParamSources& sources) {
  if (!value.is_object()) {
    SetOne(param, 0, value, place, sources);
    return;
  }
  const std::string name = param.def->internalName;
  ExpectObject(value, place, {"keys"});
  if (!(param.def->flags & P_ANIMATABLE))
    Stop(place, name + " is not animatable: give it a plain value, not keys");
  const Json* keys = value.contains("keys") ? &value["keys"] : nullptr;
  if (!keys || !keys->is_array() || keys->empty())
    Stop(place / "keys", "expected a non-empty array of [frame, value] pairs");
  AnimateModeOn animate;
  int lastFrame = 0;
  bool keyAtZero = false;
  for (size_t i = 0; i < keys->size(); ++i) {
    const Json& key = (*keys)[i];
    JsonPlace at = place / "keys" / i;
    if (!key.is_array() || key.size() != 2)
      Stop(at, "expected a [frame, value] pair, found " + Describe(key));
    int frame = ReadInt(key[0], at / 0, -100000, 100000);
    // Keys out of order or two at one frame would leave a parameter whose keys are not the
    // file's: the one set later would silently replace the other.
    if (i > 0 && frame <= lastFrame)
      Stop(at / 0, "frame " + std::to_string(frame) +
                       (frame == lastFrame ? " is keyed twice"
                                           : " comes before the frame of the key before it, " +
                                                 std::to_string(lastFrame)) +
                       "; keys go in order of frame, one a frame");
    keyAtZero |= frame == 0;
    lastFrame = frame;
    SetOne(param, FrameTime(frame), key[1], at / 1, sources);
  }
  // The block's first key away from 0 brought one at 0 with the default; the file gave none.
  for (int k = 0; !keyAtZero && k < param.block->NumKeys(param.def->id); ++k)
    if (param.block->GetKeyTime(param.def->id, k) == 0) param.block->DeleteKey(param.def->id, k);
}
