/*
 * Turns a Scene back into JSON with the keys that the scene loader reads. DescribeScene runs a
 * Describer, which first records the names of the scene's textures, then writes the materials,
 * then the textures, and puts the whole description together last. Materials and textures go
 * through one routine that walks their parameter blocks; when it meets a texture without a name,
 * it makes one up and appends the texture to the queue that the texture loop is still working
 * through. Parameters called "filename" are written relative to a given folder, by RelativePath.
 */
#include "scene_json.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "class_desc.h"
#include "class_directory.h"
#include "file_system.h"
#include "mtl.h"
#include "param_block.h"
#include "scene.h"
#include "texmap.h"

namespace {

// The shortest decimal that reads back as f, as the double it reads as, which the JSON
// library prints in just those digits.
Json FloatValue(float f) {
  // Nine significant digits are enough to bring back any finite float, so the loop ends on a text
  // that reads as f. 0.1f stops at six digits with 0.1; 16777216 fails at six (16777200) and at
  // seven (16777220) and stops at eight.
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, f);
    if (std::strtof(text, nullptr) == f) break;
  }
  double value = std::strtod(text, nullptr);
  // Whole numbers read as the file would spell them: 8, not 8.0.
  if (value == static_cast<double>(static_cast<long long>(value)) && std::fabs(value) < 1e15)
    return Json(static_cast<long long>(value));
  // Taken from the text and not from f: 0.1f widened to a double would print as
  // 0.10000000149011612.
  return Json(value);
}

Json PointValue(const Point3& p) { return Json::array({FloatValue(p.x), FloatValue(p.y), FloatValue(p.z)}); }

Json ColourValue(const AColor& c) {
  Json value = Json::array({FloatValue(c.r), FloatValue(c.g), FloatValue(c.b)});
  // An alpha of 1 is left out: (1, 0.5, 0, 1) gives [1, 0.5, 0].
  if (c.a != 1.0f) value.push_back(FloatValue(c.a));
  return value;
}

// Empty parts are dropped, so doubled or trailing separators leave no trace: C:\a//b/ gives C:, a
// and b.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The scene's textures and materials under the names the file gives them.
class Describer {
 public:
  Describer(Scene& scene, const ClassDirectory& classes, const std::string& folder)
      : scene_(scene), classes_(classes), folder_(folder) {}

  // Stops at the first object whose class is not in the directory. *out is then still as the
  // caller left it, because nothing is written there until both loops have passed.
  bool Describe(Json* out, std::string* error) {
    // Filled before any parameter is read, so that a reference to a listed texture comes out under
    // its own name and not under one made up by NameOf.
    for (const NamedTexture& t : scene_.textures) names_[t.map] = t.name;
    // Materials and textures reserve their names together, so a made-up name clashes with neither.
    for (const NamedMaterial& m : scene_.materials) taken_[m.name] = true;
    for (const NamedTexture& t : scene_.textures) taken_[t.name] = true;
    // The loop over this list goes by index and asks for the size on each turn, because Target can
    // append to the list while it runs; iterators would not survive that.
    for (const NamedTexture& t : scene_.textures) pending_.push_back(t.map);

    Json textures = Json::object();
    Json materials = Json::object();
    for (const NamedMaterial& m : scene_.materials)
      if (!Target(m.mtl, m.name, &materials[m.name], error)) return false;
    // Textures last: a material or texture may bring an unnamed sub-texture into the list.
    for (size_t i = 0; i < pending_.size(); ++i)
      if (!Target(pending_[i], names_[pending_[i]], &textures[names_[pending_[i]]], error))
        return false;

    Json& s = *out;
    s = Json::object();
    s["image"] = {{"width", scene_.width}, {"height", scene_.height}, {"samples", scene_.samples}};
    s["frames"] = {{"start", scene_.frameStart}, {"end", scene_.frameEnd}};
    s["background"] = ColourValue(scene_.background);
    s["ambient"] = ColourValue(scene_.ambient);
    const Camera& c = scene_.camera;
    s["camera"] = {{"position", PointValue(c.position)},
                   {"target", PointValue(c.target)},
                   {"up", PointValue(c.up)},
                   {"fov", FloatValue(c.fov)}};
    s["lights"] = Json::array();
    for (const Light& l : scene_.lights)
      s["lights"].push_back({{"position", PointValue(l.position)},
                             {"color", ColourValue(l.colour)},
                             {"intensity", FloatValue(l.intensity)},
                             {"shadows", l.shadows}});
    s["textures"] = std::move(textures);
    s["materials"] = std::move(materials);
    s["objects"] = Json::array();
    for (const SceneObject& o : scene_.objects) s["objects"].push_back(Object(o));
    s["effects"] = Json::array();
    for (const Effect& e : scene_.effects) s["effects"].push_back(EffectValue(e));
    return true;
  }

 private:
  // Puts the parameters of all the object's blocks into one flat object keyed by internal name,
  // without the block's number; the loader likewise finds a parameter by its name alone.
  bool Target(MtlBase* object, const std::string& name, Json* out, std::string* error) {
    const ClassDirectory::Entry* entry = classes_.Find(object->ClassID());
    if (!entry) {
      *error = "\"" + name + "\" is of a class (" + ClassIdText(object->ClassID()) +
               ") that no loaded module offers: a JSON scene file cannot describe it";
      return false;
    }
    Json& t = *out;
    t = Json::object();
    t["class"] = entry->desc->ClassName();
    // Channel 0 is left out; the loader leaves gbufID alone when the key is absent.
    if (object->gbufID != 0) t["effectsChannel"] = object->gbufID;
    Json params = Json::object();
    for (int b = 0; b < object->NumParamBlocks(); ++b) {
      IParamBlock2* block = object->GetParamBlock(b);
      if (!block) continue;
      ParamBlockDesc2* desc = block->GetDesc();
      for (int i = 0; i < desc->Count(); ++i) {
        const ParamDef& def = desc->GetParamDef(i);
        if (!def.internalName) continue;
        Json value;
        if (Param(block, def, name, &value)) params[def.internalName] = std::move(value);
      }
    }
    if (!params.empty()) t["params"] = std::move(params);
    return true;
  }

  // False for a value that a file leaves out: an empty text, which no parameter reads.
  bool Param(IParamBlock2* block, const ParamDef& def, const std::string& owner, Json* out) {
    // Texts are not asked for keys: they are read once, at time 0, as a parameter without keys is.
    int keys = def.type == TYPE_STRING ? 0 : block->NumKeys(def.id);
    if (keys == 0) return Value(block, def, 0, owner, out);
    Json list = Json::array();
    for (int k = 0; k < keys; ++k) {
      TimeValue t = block->GetKeyTime(def.id, k);
      Json value;
      Value(block, def, t, owner, &value);
      // Key times are in ticks but the file counts frames: a key on frame 12 gives 12, one halfway
      // to the next frame gives 12.5.
      Json frame = t % TICKS_PER_FRAME == 0 ? Json(t / TICKS_PER_FRAME)
                                            : Json(double(t) / TICKS_PER_FRAME);
      list.push_back(Json::array({frame, value}));
    }
    *out = {{"keys", list}};
    return true;
  }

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
      case TYPE_RGBA:
        *out = ColourValue(block->GetColor(def.id, t));
        return true;
      case TYPE_STRING: {
        std::string text = block->GetStr(def.id, t).data();
        // Of the texts that remain, the one called "filename" is taken for a path and rewritten;
        // others go out unchanged.
        if (text.empty()) return false;
        *out = std::string(def.internalName) == "filename" ? RelativePath(text, folder_) : text;
        return true;
      }
      case TYPE_TEXMAP: {
        // An unnamed map is called after its owner and the parameter, such as rust_bump for the
        // parameter bump of rust. An empty slot is written as null.
        Texmap* map = block->GetTexmap(def.id, t);
        *out = map ? Json(NameOf(map, owner + "_" + def.internalName)) : Json(nullptr);
        return true;
      }
      default:
        return false;
    }
  }

  // Gives a map one name for the whole description, however many parameters refer to it. If the
  // wanted name is taken, a number is added: wood_bump, then wood_bump2, then wood_bump3. The map
  // enters names_ as it is queued, so it is queued once, even when its own sub-textures are
  // shared.
  const std::string& NameOf(Texmap* map, const std::string& wanted) {
    auto found = names_.find(map);
    if (found != names_.end()) return found->second;
    std::string name = wanted;
    for (int n = 2; taken_.count(name); ++n) name = wanted + std::to_string(n);
    taken_[name] = true;
    pending_.push_back(map);
    return names_[map] = name;
  }

  // Compares pointers, not names; an empty result makes Object leave out the "material" key.
  std::string MaterialName(Mtl* mtl) const {
    for (const NamedMaterial& m : scene_.materials)
      if (m.mtl == mtl) return m.name;
    return std::string();
  }

  Json Object(const SceneObject& o) {
    // Indexed by the value of ShapeKind, so the words must stand in the order of that enum, and a
    // new kind needs its word here.
    static const char* const kShapes[] = {"plane", "sphere", "box"};
    Json v = Json::object();
    if (!o.name.empty()) v["name"] = o.name;
    v["shape"] = kShapes[static_cast<int>(o.shape)];
    v["center"] = PointValue(o.center);
    // Writes just the measures that the shape uses. A plane's size has two numbers and a box's
    // three, the counts that the loader's ReadSize demands.
    if (o.shape == ShapeKind::Plane) {
      v["normal"] = PointValue(o.normal);
      v["size"] = Json::array({FloatValue(o.size.x), FloatValue(o.size.y)});
    } else if (o.shape == ShapeKind::Box) {
      v["size"] = PointValue(o.size);
    } else {
      v["radius"] = FloatValue(o.radius);
    }
    std::string material = o.material ? MaterialName(o.material) : std::string();
    if (!material.empty()) v["material"] = material;
    return v;
  }

  // Both kinds keep their colour in e.colour; the file calls it "color" for a glow and "gain" for
  // a colour correction.
  static Json EffectValue(const Effect& e) {
    if (e.kind == EffectKind::Glow)
      return {{"type", "glow"},
              {"id", e.id},
              {"color", ColourValue(e.colour)},
              {"size", FloatValue(e.size)},
              {"intensity", FloatValue(e.intensity)}};
    return {{"type", "colorCorrect"},
            {"id", e.id},
            {"gain", ColourValue(e.colour)},
            {"saturation", FloatValue(e.saturation)},
            {"brightness", FloatValue(e.brightness)}};
  }

  Scene& scene_;
  const ClassDirectory& classes_;
  std::string folder_;
  // Target holds a reference to a name in this map while NameOf inserts others. That works because
  // std::map does not move its entries; a container that does would leave the reference dangling.
  std::map<Texmap*, std::string> names_;
  std::map<std::string, bool> taken_;
  std::vector<Texmap*> pending_;
};

}  // namespace

bool DescribeScene(Scene& scene, const ClassDirectory& classes, const std::string& folder,
                   Json* description, std::string* error) {
  return Describer(scene, classes, folder).Describe(description, error);
}

// For C:\proj\tex\a.png and the folder C:\proj\scenes the first two parts are common, so one "../"
// leaves scenes and the result is ../tex/a.png. The result uses forward slashes.
std::string RelativePath(const std::string& path, const std::string& folder) {
  std::vector<std::string> to = PathParts(FullPath(path));
  std::vector<std::string> from = PathParts(FullPath(folder));
  // Paths that differ in their first part, such as C: and D:, have no relative form, so the path
  // is returned as it came.
  if (to.empty() || from.empty() || lstrcmpiA(to[0].c_str(), from[0].c_str()) != 0) return path;
  size_t common = 0;
  // The last part of the path is kept out of the comparison, so the result has at least a file
  // name. The subtraction cannot wrap, since an empty list has returned above.
  while (common < to.size() - 1 && common < from.size() &&
         lstrcmpiA(to[common].c_str(), from[common].c_str()) == 0)
    ++common;
  std::string relative;
  for (size_t i = common; i < from.size(); ++i) relative += "../";
  for (size_t i = common; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? "/" : "");
  return relative;
}
