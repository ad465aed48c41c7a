/*
 * Describes a scene as JSON values, ready to be written as text or compared with an earlier
 * description. The names the scene gives its textures and materials are registered first; then
 * materials and textures are described, and a sub-texture met without a name is given one and
 * queued, so the texture list can grow while it is walked. Settings, camera, lights, shapes and
 * effects follow, read from their parameter blocks by parameter name. Json keeps insertion order,
 * so the order of the assignments is the order of the output.
 */
#include "json_writer.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "class_desc.h"
#include "class_directory.h"
#include "file_system.h"
#include "for_each_param.h"
#include "mtl.h"
#include "param_block.h"
#include "scene.h"
#include "scene_element.h"
#include "stored_paths.h"
#include "texmap.h"

namespace {

// The shortest decimal that reads back as f, as the double it reads as, which the JSON
// library prints in just those digits.
Json FloatValue(float f) {
  char text[32];
  // Nine digits bring back any finite float, so the loop ends with a match: 0.1f stops at 6 digits
  // as 0.1, while a third needs 8, 0.33333334.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, f);
    if (std::strtof(text, nullptr) == f) break;
  }
  double value = std::strtod(text, nullptr);
  // Whole numbers read as the file would spell them: 8, not 8.0.
  if (value == static_cast<double>(static_cast<long long>(value)) && std::fabs(value) < 1e15)
    return Json(static_cast<long long>(value));
  return Json(value);
}

Json PointValue(const Point3& p) { return Json::array({FloatValue(p.x), FloatValue(p.y), FloatValue(p.z)}); }

Json ColourValue(const AColor& c) {
  Json value = Json::array({FloatValue(c.r), FloatValue(c.g), FloatValue(c.b)});
  // An alpha of 1 is left out: (1, 0.5, 0, 1) gives [1, 0.5, 0], and an alpha of 0.25 adds a
  // fourth number.
  if (c.a != 1.0f) value.push_back(FloatValue(c.a));
  return value;
}

// The scene's textures and materials under the names the file gives them.
class Describer {
 public:
  Describer(Scene& scene, const ClassDirectory& classes, const std::string& folder)
      : scene_(scene), classes_(classes), folder_(folder) {}

  bool Describe(Json* out, Failure* failure) {
    for (const NamedTexture& t : scene_.textures) names_[t.map] = t.name;
    // Materials and textures share one set of taken names, so a made-up name clashes with neither.
    for (const NamedMaterial& m : scene_.materials) taken_[m.name] = true;
    for (const NamedTexture& t : scene_.textures) taken_[t.name] = true;
    // The queue starts with the named textures; Target may append to it, hence the walk by index
    // below.
    for (const NamedTexture& t : scene_.textures) pending_.push_back(t.map);

    Json textures = Json::object();
    Json materials = Json::object();
    for (const NamedMaterial& m : scene_.materials)
      if (!Target(m.mtl, m.name, &materials[m.name], failure)) return false;
    // Textures last: a material or texture may bring an unnamed sub-texture into the list.
    for (size_t i = 0; i < pending_.size(); ++i)
      if (!Target(pending_[i], names_[pending_[i]], &textures[names_[pending_[i]]], failure))
        return false;

    // Touched from here on, so a failure among the materials or textures leaves *out as it was.
    Json& s = *out;
    s = Json::object();
    // The elements' values by the names of their descriptions, where the reader takes them.
    Json settings = Values(scene_.SettingsElement());
    s["image"] = {{"width", settings["width"]},
                  {"height", settings["height"]},
                  {"samples", settings["samples"]}};
    s["frames"] = {{"start", settings["frameStart"]}, {"end", settings["frameEnd"]}};
    s["background"] = settings["background"];
    s["ambient"] = settings["ambient"];
    s["camera"] = Values(scene_.CameraElement());
    s["lights"] = Json::array();
    for (SceneElement* light : scene_.LightElements()) s["lights"].push_back(Values(light));
    s["textures"] = std::move(textures);
    s["materials"] = std::move(materials);
    s["objects"] = Json::array();
    for (SceneElement* shape : scene_.ShapeElements()) s["objects"].push_back(Shape(shape));
    s["effects"] = Json::array();
    for (SceneElement* effect : scene_.EffectElements()) {
      Json v = {{"type", effect->Class().ClassName()}};
      v.update(Values(effect));
      s["effects"].push_back(std::move(v));
    }
    if (!scene_.idNames.empty()) {
      Json ids = Json::object();
      for (const auto& named : scene_.idNames) ids[std::to_string(named.first)] = named.second;
      s["ids"] = std::move(ids);
    }
    return true;
  }

 private:
  // Describes one material or texture by its class name and parameters. Texture slots are written
  // as names, and through NameOf an unnamed one joins the queue, which is how nested sub-textures
  // are reached.
  bool Target(MtlBase* object, const std::string& name, Json* out, Failure* failure) {
    const ClassDirectory::Entry* entry = classes_.Find(object->ClassID());
    if (!entry)
      return Fail(failure, ExitCode::kInputWrong,
                  "\"" + name + "\" is of a class (" + ClassIdText(object->ClassID()) +
                      ") that no loaded module offers: a JSON scene file cannot describe it");
    Json& t = *out;
    t = Json::object();
    t["class"] = entry->desc->ClassName();
    if (object->gbufID != 0) t["effectsChannel"] = object->gbufID;
    Json params = Json::object();
    ForEachParam(object, [&](IParamBlock2* block, const ParamDef& def) {
      Json value;
      // A parameter without an internal name has no key to go under and is passed over.
      if (def.internalName && Param(block, def, name, &value))
        params[def.internalName] = std::move(value);
    });
    if (!params.empty()) t["params"] = std::move(params);
    return true;
  }

  // False for a value that a file leaves out: an empty text, which no parameter reads.
  bool Param(IParamBlock2* block, const ParamDef& def, const std::string& owner, Json* out) {
    // Texts are not asked for keys and are read at time 0 like an unkeyed value.
    int keys = def.type == TYPE_STRING ? 0 : block->NumKeys(def.id);
    if (keys == 0) return Value(block, def, 0, owner, out);
    Json list = Json::array();
    for (int k = 0; k < keys; ++k) {
      TimeValue t = block->GetKeyTime(def.id, k);
      Json value;
      Value(block, def, t, owner, &value);
      // Ticks become frames: a key on a frame boundary is written whole, as 2, and one halfway to
      // the next as 2.5.
      Json frame = t % TICKS_PER_FRAME == 0 ? Json(t / TICKS_PER_FRAME)
                                            : Json(double(t) / TICKS_PER_FRAME);
      list.push_back(Json::array({frame, value}));
    }
    *out = {{"keys", list}};
    return true;
  }

  // Reads one parameter at time t in the form its type has in the file. False means that there is
  // no value to write, as for an empty text or a type with no case here.
  bool Value(IParamBlock2* block, const ParamDef& def, TimeValue t, const std::string& owner,
             Json* out) {
    switch (def.type) {
      case TYPE_FLOAT:
        *out = FloatValue(block->GetFloat(def.id, t));
        return true;
      case TYPE_INT:
        *out = block->GetInt(def.id, t);
        return true;
      case TYPE_BOOL:
        *out = block->GetInt(def.id, t) != 0;
        return true;
      case TYPE_CHOICE: {
        const char* word = ChoiceWord(def, block->GetInt(def.id, t));
        if (!word) return false;
        *out = word;
        return true;
      }
      case TYPE_RGBA:
        *out = ColourValue(block->GetColor(def.id, t));
        return true;
      case TYPE_POINT3:
        *out = PointValue(block->GetPoint3(def.id, t));
        return true;
      case TYPE_STRING: {
        std::string text = block->GetStr(def.id, t).data();
        if (text.empty()) return false;
        *out = def.flags & P_FILENAME ? StoredFilePath(text, folder_) : text;
        return true;
      }
      case TYPE_TEXMAP: {
        Texmap* map = block->GetTexmap(def.id, t);
        *out = map ? Json(NameOf(map, owner + "_" + def.internalName)) : Json(nullptr);
        return true;
      }
      default:
        return false;
    }
  }

  // Gives a map one name for the whole description. A known map answers from names_, so two slots
  // sharing it write the same name and a loop of maps ends. A new one takes the wanted name or the
  // first free number after it: with wood_bump taken, wood_bump2, then wood_bump3. It is also put
  // in pending_, which Describe walks.
  const std::string& NameOf(Texmap* map, const std::string& wanted) {
    auto found = names_.find(map);
    if (found != names_.end()) return found->second;
    std::string name = wanted;
    for (int n = 2; taken_.count(name); ++n) name = wanted + std::to_string(n);
    taken_[name] = true;
    pending_.push_back(map);
    return names_[map] = name;
  }

  // Empty when the scene's list does not hold the material; Shape then writes no material key.
  std::string MaterialName(Mtl* mtl) const {
    for (const NamedMaterial& m : scene_.materials)
      if (m.mtl == mtl) return m.name;
    return std::string();
  }

  // The element's values by name, keyed ones with their keys, but those in `leave`.
  Json Values(SceneElement* element, std::initializer_list<const char*> leave = {}) {
    Json values = Json::object();
    ForEachParam(element->Block(), [&](IParamBlock2* block, const ParamDef& def) {
      bool left = false;
      for (const char* name : leave) left = left || std::string(name) == def.internalName;
      Json value;
      if (!left && Param(block, def, element->Class().ClassName(), &value))
        values[def.internalName] = std::move(value);
    });
    return values;
  }

  // A shape's kind by its word, and only the values its kind uses: a plane's size is
  // [width, height].
  Json Shape(SceneElement* shape) {
    IParamBlock2* block = shape->Block();
    int kindValue = block->GetInt(kShapeKind);
    auto kind = static_cast<ShapeKind>(kindValue);
    Json v = Json::object();
    std::string name = block->GetStr(kShapeName).data();
    if (!name.empty()) v["name"] = name;
    // The number doubles as the index of its word, so the table's order must follow the kinds.
    v["shape"] = kShapeKindNames[kindValue];
    // A mesh keeps its file and its transform, and returns before the material step.
    if (kindValue == kMeshShapeKind) {
      v.update(Values(shape, {"shape", "name", "center", "normal", "size", "radius"}));
      return v;
    }
    if (kind == ShapeKind::Plane) {
      v.update(Values(shape, {"shape", "name", "radius", "size", "file", "translate", "rotate",
                              "scale"}));
      // The size was left out above to be written here with two numbers: (4, 3, 0) gives [4, 3].
      Point3 size = block->GetPoint3(kShapeSize);
      v["size"] = Json::array({FloatValue(size.x), FloatValue(size.y)});
    } else if (kind == ShapeKind::Box) {
      v.update(Values(shape, {"shape", "name", "radius", "normal", "file", "translate", "rotate",
                              "scale"}));
    } else {
      v.update(Values(shape, {"shape", "name", "size", "normal", "file", "translate", "rotate",
                              "scale"}));
    }
    std::string material = shape->Material() ? MaterialName(shape->Material()) : std::string();
    if (!material.empty()) v["material"] = material;
    return v;
  }

  Scene& scene_;
  const ClassDirectory& classes_;
  std::string folder_;
  std::map<Texmap*, std::string> names_;
  std::map<std::string, bool> taken_;
  // Maps to describe, in order; NameOf adds one on first sight and names it in the same step, so
  // names_ has an entry for each.
  std::vector<Texmap*> pending_;
};

}  // namespace

bool DescribeScene(Scene& scene, const ClassDirectory& classes, const std::string& folder,
                   Json* description, Failure* failure) {
  // A new Describer each time, so the names made up for one description do not count as taken in
  // the next.
  return Describer(scene, classes, folder).Describe(description, failure);
}
