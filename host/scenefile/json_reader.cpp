/*
 * Turns the text of a scene file into a filled Scene, or into a Failure that names where the text
 * went wrong. LoadSceneText parses strictly, then hands the tree to a JsonSceneReader, which walks
 * it section by section with a JsonPlace beside the value being read. Textures and materials are
 * made first and noted as targets, their references checked, and their parameters set after that;
 * lights, objects and effects follow, and a check of the whole scene comes last. Errors found on
 * the way leave through Stop as a SceneReadError, which LoadSceneText catches, so code after a
 * Stop counts on not being reached.
 */
#include "json_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "class_desc.h"
#include "class_directory.h"
#include "host_paths.h"
#include "for_each_param.h"
#include "json_values.h"
#include "mtl.h"
#include "name_text.h"
#include "scene.h"
#include "scene_check.h"
#include "strict_json.h"
#include "scene_element.h"
#include "scene_limits.h"
#include "json_params.h"
#include "texmap.h"

// Read in both directions: ReadSettings goes from group and key to the parameter id, ValuePlace
// from the id back to the key, so one row serves both the setting and the place in its error
// messages.
const SettingKey kSettingKeys[7] = {
    {"image", "width", kWidth},          {"image", "height", kHeight},
    {"image", "samples", kSamples},      {"frames", "start", kFrameStart},
    {"frames", "end", kFrameEnd},        {nullptr, "background", kBackground},
    {nullptr, "ambient", kAmbient},
};

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  // A message that lists names still reads as a sentence when there are none, as for a file
  // without materials.
  return list.empty() ? "(none)" : list;
}

// One texture or material of the file, between its making and the setting of its parameters.
struct Target {
  std::string name;
  // Already held by the scene: MakeTargets records a target only after AddTexture or AddMaterial
  // has taken the object, so nothing here deletes it.
  MtlBase* object;
  // Points into the tree given to Read, which must stay unchanged until the parameters are set.
  const Json* params;  // null when the file gives none
  // The place of its "params", from which the places of single parameters are built.
  JsonPlace place;
};

// Good for one Read: the targets and recorded places gather as the sections are read, and later
// sections and the final check draw on them.
class JsonSceneReader {
 public:
  JsonSceneReader(const ClassDirectory& classes, const std::string& folder, Scene* scene)
      : classes_(classes), scene_(scene), sources_{scene, folder} {}

  // `text` is what `root` was parsed from: the places of errors are found in it.
  void Read(const Json& root, const std::string& text) {
    JsonPlace top(&text);
    // FaultPlace looks values up again in this tree through At, long after the sections were read.
    root_ = &root;
    // The settings are spread over the top level and its groups, so their element lies at the top
    // itself. The camera gets its place even if the file has none, so that a fault in its defaults
    // can still be placed.
    placeOf_[scene_->SettingsElement()] = top;
    placeOf_[scene_->CameraElement()] = top / "camera";
    ExpectObject(root, top,
                 {"image", "frames", "background", "ambient", "camera", "lights", "textures",
                  "materials", "objects", "effects", "ids"});
    ReadSettings(root, top);
    if (root.contains("camera")) SetValues(scene_->CameraElement(), root["camera"], top / "camera");

    // Every texture and material exists before any parameter is set, so that a texmap
    // parameter may name a texture that comes later in the file.
    if (root.contains("textures")) MakeTargets(root["textures"], top / "textures", true);
    if (root.contains("materials")) MakeTargets(root["materials"], top / "materials", false);
    // Goes through Param for each name under "params", so an unknown parameter of any target stops
    // the reading here, before the first value is set.
    CheckSubTextures();
    for (const Target& target : targets_) SetParams(target);

    if (root.contains("lights"))
      ReadArray(root["lights"], top / "lights", [&](const Json& v, const JsonPlace& p) {
        SetValues(Element(ElementKind::Light, p), v, p);
      });
    // Must come after the materials, since a shape's "material" is looked up among those the scene
    // already holds.
    if (root.contains("objects"))
      ReadArray(root["objects"], top / "objects",
                [&](const Json& v, const JsonPlace& p) { ReadObject(v, p); });
    if (root.contains("effects"))
      ReadArray(root["effects"], top / "effects",
                [&](const Json& v, const JsonPlace& p) { ReadEffect(v, p); });
    if (root.contains("ids")) ReadIdNames(root["ids"], top / "ids");

    // Values that are each right can still be wrong together, so this runs once everything is
    // read. The fault names an element and parameter ids, which FaultPlace turns back into a place
    // in the file.
    SceneCheckFault fault;
    if (!CheckScene(*scene_, &fault)) Stop(FaultPlace(fault), fault.what);
  }

 private:
  template <typename Each>
  void ReadArray(const Json& value, const JsonPlace& place, Each each) {
    if (!value.is_array()) Stop(place, "expected an array, found " + Describe(value));
    // Places count from 0, as JSON pointers do: the third light is /lights/2.
    for (size_t i = 0; i < value.size(); ++i) each(value[i], place / i);
  }

  SceneElement* Element(ElementKind kind, const JsonPlace& p) {
    SceneElement* element = scene_->NewElement(kind);
    if (!element)
      Stop(p, "the scene could not hold this " + std::string(ClassOf(kind).ClassName()));
    // Without this entry FaultPlace could not tell where a fault of the element lies.
    placeOf_[element] = p;
    return element;
  }

  // The place in the file of the whole-scene check's culprit: of a value it names that the file
  // keys, the key at the fault's frame (or the last before it); else the first such value the
  // file gives; else, the values being left at their defaults, the element's own place.
  JsonPlace FaultPlace(const SceneCheckFault& fault) const {
    auto found = placeOf_.find(fault.element);
    // An element that was never recorded gives a place without text, so the message carries no
    // line or column.
    if (found == placeOf_.end()) return JsonPlace();
    // The first round takes only keyed values, the second takes whatever the file gives. If a
    // fault names a plain value and then a keyed one, the keyed one is reported although it comes
    // second.
    for (bool keyedOnly : {true, false}) {
      for (ParamID id : fault.params) {
        JsonPlace p = ValuePlace(fault.element, found->second, id);
        const Json* v = At(p);
        if (!v) continue;
        bool keyed = v->is_object() && v->contains("keys") && (*v)["keys"].is_array();
        if (keyedOnly && !keyed) continue;
        // With keys at frames 0, 10 and 20 and a fault at frame 15, KeyAt gives 1 and the place
        // ends in /keys/1.
        return keyed ? p / "keys" / KeyAt((*v)["keys"], fault.frame) : p;
      }
    }
    return found->second;
  }

  // Where the file keeps value `id` of `element`, which lies at `place`.
  static JsonPlace ValuePlace(const SceneElement* element, const JsonPlace& place, ParamID id) {
    // Settings go by the table because their keys are not the description's names: kWidth of the
    // element at the top gives /image/width.
    if (element->Kind() == ElementKind::Settings) {
      for (const SettingKey& k : kSettingKeys)
        if (k.id == id) return (k.group ? place / k.group : place) / k.key;
    }
    ParamBlockDesc2* desc = element->Block()->GetDesc();
    return place / desc->GetParamDef(desc->IndexOf(id)).internalName;
  }

  const Json* At(const JsonPlace& place) const {
    Json::json_pointer pointer(place.Pointer());
    // Null means that the file leaves the value out. The question comes first because at() throws
    // for a pointer that leads nowhere.
    return root_->contains(pointer) ? &root_->at(pointer) : nullptr;
  }

  // The index of the key at `frame` in a checked list of [frame, value] pairs, or of the last
  // key before it.
  static size_t KeyAt(const Json& keys, int frame) {
    // Stays 0 for a fault of every frame and for a frame before the first key, so the first key is
    // named then. Otherwise the last key that is not later than the frame wins, which needs the
    // keys in rising order.
    size_t at = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (frame != SceneCheckFault::kEveryFrame && keys[i][0].get<double>() <= frame) at = i;
    return at;
  }

  // Sets one value of `element` from the file's `key`, found in its description by `name`.
  void SetValue(SceneElement* element, const std::string& name, const Json& v,
                const JsonPlace& p) {
    // The name must be one that the element has: unlike Param, this does not look at whether
    // FindParam found a block. SetValues makes sure of it by checking the keys first; other
    // callers pass fixed names.
    SetParam(FindParam(element, name), v, p, sources_);
  }

  // Sets each value of `element` that `v` names, by the names of its description; the keys in
  // `others` are the caller's to read.
  void SetValues(SceneElement* element, const Json& v, const JsonPlace& p,
                 std::initializer_list<const char*> others = {}) {
    std::vector<std::string> allowed(others.begin(), others.end());
    ForEachParam(element->Block(), [&](IParamBlock2*, const ParamDef& def) {
      std::string name = def.internalName;
      // A name may be both in `others` and in the description, as a shape's "size" is; it is
      // listed once.
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) allowed.push_back(name);
    });
    ExpectObject(v, p, allowed);
    for (const auto& item : v.items()) {
      bool other = false;
      for (const char* key : others) other = other || item.key() == key;
      // A key in `others` is skipped even if the description has it, because the caller may have
      // to reshape its value first, as ReadObject does with "size".
      if (!other) SetValue(element, item.key(), item.value(), p / item.key());
    }
  }

  void ReadSettings(const Json& root, const JsonPlace& top) {
    for (const char* group : {"image", "frames"}) {
      if (!root.contains(group)) continue;
      std::vector<std::string> keys;
      // Compared as strings, since two equal literals need not share an address.
      for (const SettingKey& k : kSettingKeys)
        if (k.group && std::string(k.group) == group) keys.push_back(k.key);
      ExpectObject(root[group], top / group, keys);
    }
    IParamBlock2* block = scene_->SettingsElement()->Block();
    ParamBlockDesc2* desc = block->GetDesc();
    for (const SettingKey& k : kSettingKeys) {
      // Null when the file leaves out the whole group; its settings then keep the values the scene
      // came with.
      const Json* holder = k.group ? (root.contains(k.group) ? &root[k.group] : nullptr) : &root;
      JsonPlace place = (k.group ? top / k.group : top) / k.key;
      // Found by id and not by name, because the key in the file differs from the description's
      // name: "end" under "frames" is "frameEnd" there.
      const ParamHandle param{block, &desc->GetParamDef(desc->IndexOf(k.id))};
      if (holder && holder->contains(k.key)) SetParam(param, (*holder)[k.key], place, sources_);
    }
    // A range of one frame may leave out its end.
    if (root.contains("frames") && root["frames"].contains("start") &&
        !root["frames"].contains("end"))
      SetValue(scene_->SettingsElement(), "frameEnd", root["frames"]["start"],
               top / "frames" / "start");
  }

  // {"5": "rust", ...}: names of G-buffer ids for their mattes.
  void ReadIdNames(const Json& v, const JsonPlace& p) {
    if (!v.is_object())
      Stop(p, "expected an object from G-buffer ids to names, such as {\"5\": \"rust\"}; found " +
                  Describe(v));
    for (auto item = v.begin(); item != v.end(); ++item) {
      const std::string& key = item.key();
      char* end = nullptr;
      long id = std::strtol(key.c_str(), &end, 10);
      // strtol alone would pass over leading blanks and take a sign, so " 5" and "+5" are turned
      // away by the digit test. A number too long for a long comes back as the largest one and
      // fails the upper bound. Leading zeros pass: "007" is id 7.
      if (key.empty() || *end || key.find_first_not_of("0123456789") != std::string::npos ||
          id < 1 || id > 255)
        Stop(p / key, "\"" + key +
                          "\" is not a G-buffer id: ids are named by a whole number from "
                          "1 to 255");
      std::string name = ReadString(item.value(), p / key);
      if (name.empty()) Stop(p / key, "the name of id " + key + " is empty");
      std::string problem = ControlCharacterProblem(name);
      if (!problem.empty()) Stop(p / key, "the name of id " + key + " " + problem);
      scene_->idNames[static_cast<int>(id)] = name;
    }
  }

  void ReadObject(const Json& v, const JsonPlace& p) {
    if (!v.is_object()) Stop(p, "expected an object, found " + Describe(v));
    if (!v.contains("shape"))
      Stop(p, "an object needs a \"shape\": \"plane\", \"sphere\", \"box\" or \"mesh\"");
    std::string kind = ReadString(v["shape"], p / "shape");
    int shape = -1;
    // The index in kShapeKindNames is itself the value stored as the shape's kind; -1 remains when
    // no name matches.
    for (int i = 0; i <= kMeshShapeKind; ++i)
      if (kind == kShapeKindNames[i]) shape = i;
    if (shape < 0)
      Stop(p / "shape",
           "unknown shape \"" + kind + "\"; expected \"plane\", \"sphere\", \"box\" or \"mesh\"");
    SceneElement* element = Element(ElementKind::Shape, p);
    // Set straight through the block, because the file gives a word where the block holds a
    // number.
    element->Block()->SetValue(kShapeKind, 0, shape);
    if (shape == kMeshShapeKind) {
      // A mesh's materials are the model's, each replaced by a scene material of its name.
      ExpectObject(v, p, {"shape", "name", "file", "translate", "rotate", "scale"});
      if (!v.contains("file")) Stop(p, "a mesh needs the \"file\" of its model (glTF or OBJ)");
      // "shape" is allowed above but missing here, as it has been read already.
      for (const char* key : {"name", "file", "translate", "rotate", "scale"})
        if (v.contains(key)) SetValue(element, key, v[key], p / key);
      return;
    }
    // All shapes share one description, so SetValues would accept these keys for a sphere as well;
    // they have to be refused before it runs.
    for (const char* key : {"file", "translate", "rotate", "scale"})
      if (v.contains(key)) Stop(p / key, std::string("only a mesh takes a \"") + key + "\"");
    SetValues(element, v, p, {"shape", "size", "material"});
    if (v.contains("size")) SetValue(element, "size", SizeOf(v["size"], p / "size", shape), p / "size");
    if (v.contains("material")) {
      std::string name = ReadString(v["material"], p / "material");
      Mtl* material = scene_->FindMaterial(name);
      if (!material) {
        std::vector<std::string> names;
        for (const NamedMaterial& m : scene_->materials) names.push_back(m.name);
        Stop(p / "material", "no material of the file is named \"" + name +
                                 "\"; the materials are: " + JoinNames(names));
      }
      if (!element->SetMaterial(material))
        Stop(p / "material", "the shape could not hold its material");
    }
  }

  // A box's size is [x, y, z], a plane's [width, height]: the point the description holds.
  Json SizeOf(const Json& v, const JsonPlace& p, int shape) {
    size_t count = shape == static_cast<int>(ShapeKind::Box) ? 3 : 2;
    if (!v.is_array() || v.size() != count)
      Stop(p, std::string("expected ") +
                  (count == 3 ? "[x, y, z] sizes of the box" : "[width, height] of the plane") +
                  ", found " + Describe(v));
    Json size = v;
    // A plane of [4, 3] goes on as [4, 3, 1.0], so that one "size" parameter of three parts serves
    // both shapes.
    if (count == 2) size.push_back(1.0);
    return size;
  }

  void ReadEffect(const Json& v, const JsonPlace& p) {
    if (!v.is_object()) Stop(p, "expected an object, found " + Describe(v));
    if (!v.contains("type")) Stop(p, "an effect needs a \"type\": \"glow\" or \"colorCorrect\"");
    std::string type = ReadString(v["type"], p / "type");
    // Left unset when no name matches, which holds only because Stop does not return.
    ElementKind kind;
    if (type == ClassOf(ElementKind::Glow).ClassName())
      kind = ElementKind::Glow;
    else if (type == ClassOf(ElementKind::ColourCorrect).ClassName())
      kind = ElementKind::ColourCorrect;
    else
      Stop(p / "type", "unknown effect \"" + type + "\"; expected \"glow\" or \"colorCorrect\"");
    SceneElement* element = Element(kind, p);
    SetValues(element, v, p, {"type"});
    // A given "id" has been set by SetValues like the effect's other parameters. Only its absence
    // is caught here, where a default would otherwise pass unnoticed.
    if (!v.contains("id")) Stop(p, "an effect needs the G-buffer \"id\" (1 to 255) it acts on");
  }

  void MakeTargets(const Json& list, const JsonPlace& place, bool textures) {
    if (!list.is_object())
      Stop(place, "expected an object of named " +
                      std::string(textures ? "textures" : "materials") + ", found " +
                      Describe(list));
    SClass_ID super = textures ? TEXMAP_CLASS_ID : MATERIAL_CLASS_ID;
    const char* kind = textures ? "texture" : "material";
    for (const auto& item : list.items()) {
      JsonPlace p = place / item.key();
      const Json& v = item.value();
      std::string problem = ControlCharacterProblem(item.key());
      if (!problem.empty()) Stop(p, std::string("the name of a ") + kind + " " + problem);
      ExpectObject(v, p, {"class", "effectsChannel", "params"});
      if (!v.contains("class")) Stop(p, std::string("a ") + kind + " needs a \"class\"");
      std::string className = ReadString(v["class"], p / "class");
      // Searching under the super class keeps a material's class out of "textures" and the other
      // way round, and the casts to Texmap and Mtl below rest on that.
      const ClassDirectory::Entry* entry = classes_.FindByName(super, className);
      if (!entry)
        Stop(p / "class", "unknown " + std::string(kind) + " class \"" + className +
                              "\"; the known ones are: " + JoinNames(classes_.NamesOf(super)));
      auto* object = static_cast<MtlBase*>(entry->desc->Create(FALSE));
      if (!object) Stop(p / "class", "class \"" + className + "\" made no object");
      bool held = textures ? scene_->AddTexture(item.key(), static_cast<Texmap*>(object))
                           : scene_->AddMaterial(item.key(), static_cast<Mtl*>(object));
      if (!held) {
        // An object that the scene did not take still belongs to this function.
        object->DeleteThis();
        Stop(p, std::string("the scene could not hold this ") + kind);
      }
      if (v.contains("effectsChannel"))
        object->gbufID =
            static_cast<unsigned>(ReadInt(v["effectsChannel"], p / "effectsChannel", 0, 255));
      // Checked now because CheckSubTextures and SetParams go through the members without asking
      // again; an array would give them its indices as parameter names.
      if (v.contains("params") && !v["params"].is_object())
        Stop(p / "params", "expected an object of parameters, found " + Describe(v["params"]));
      targets_.push_back(
          Target{item.key(), object, v.contains("params") ? &v["params"] : nullptr, p / "params"});
    }
  }

  ParamHandle Param(const Target& target, const std::string& name, const JsonPlace& place) {
    ParamHandle param = FindParam(target.object, name);
    if (!param.block)
      Stop(place, "\"" + target.name + "\" has no parameter \"" + name +
                      "\"; its parameters are: " + ParamNames(target.object));
    return param;
  }

  // Sub-textures may not form a loop, nor a chain deeper than kMaxTextureDepth: the modules
  // evaluate, update and save a chain by recursion. The reference graph would refuse the
  // closing reference of a loop anyway; found here, the message can show the whole loop. The
  // walk keeps its own stack, so that no file can make it overflow the thread's.
  void CheckSubTextures() {
    struct Edge {
      std::string to;
      JsonPlace place;
    };
    std::map<std::string, std::vector<Edge>> edges;
    for (const Target& target : targets_) {
      if (!target.params) continue;
      for (const auto& item : target.params->items()) {
        JsonPlace p = target.place / item.key();
        ParamHandle param = Param(target, item.key(), p);
        // A value that is not a string makes no edge. A string that names no texture does make
        // one, and the walk treats it as an end with nothing below it.
        if (param.def->type == TYPE_TEXMAP && item.value().is_string())
          edges[target.name].push_back(Edge{item.value().get<std::string>(), p});
      }
    }
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::map<std::string, size_t> height;  // of a done one: its longest chain, itself included
    struct Step {
      std::string name;
      size_t next;  // the edge to follow next
    };
    std::vector<Step> path;
    for (const Target& start : targets_) {
      // Reached already from an earlier target. No state is 1 at this point, because the path is
      // empty between two starts.
      if (state[start.name] != 0) continue;
      path.push_back({start.name, 0});
      state[start.name] = 1;
      while (!path.empty()) {
        Step& step = path.back();
        // The reference outlasts later lookups that add names, since a std::map does not move its
        // entries.
        const std::vector<Edge>& out = edges[step.name];
        if (step.next == out.size()) {
          // By now each edge leads to a done texture, so the heights below are final. One without
          // sub-textures gets 0 + 1 = 1; for a -> b -> c, c gets 1, b 2 and a 3.
          size_t below = 0;
          for (const Edge& edge : out) below = std::max(below, height[edge.to]);
          height[step.name] = below + 1;
          state[step.name] = 2;
          path.pop_back();
          continue;
        }
        // Moves on before going down, so that the walk resumes at the following edge. `step` must
        // not be used after the push_back below, which may move the path's entries.
        const Edge& edge = out[step.next++];
        if (state[edge.to] == 1) {
          std::string loop;
          bool on = false;
          // Leaves out the part of the path that leads up to the loop: with a, b, c on the path
          // and an edge from c back to b, the message shows b -> c -> b.
          for (const Step& s : path) {
            on = on || s.name == edge.to;
            if (on) loop += s.name + " -> ";
          }
          Stop(edge.place, "the sub-textures form a loop: " + loop + edge.to);
        }
        // The path so far plus what hangs below the edge: 3 on the path and a done texture of
        // height 4 make 7. One not yet done counts as 1, and its own edges are measured when the
        // walk gets there.
        size_t depth = path.size() + (state[edge.to] == 2 ? height[edge.to] : 1);
        if (depth > kMaxTextureDepth)
          Stop(edge.place, "the sub-textures chain from \"" + path.front().name +
                               "\" goes deeper "
                               "than " +
                               std::to_string(kMaxTextureDepth) + " textures here, at \"" +
                               edge.to + "\"");
        // Its height already stands for all that is below it, so a texture shared by many is
        // walked once.
        if (state[edge.to] == 2) continue;
        state[edge.to] = 1;
        path.push_back({edge.to, 0});
      }
    }
  }

  void SetParams(const Target& target) {
    if (!target.params) return;
    for (const auto& item : target.params->items()) {
      JsonPlace p = target.place / item.key();
      SetParam(Param(target, item.key(), p), item.value(), p, sources_);
    }
  }

  const ClassDirectory& classes_;
  Scene* scene_;
  // Handed to each SetParam call: the scene and the folder of the scene file.
  ParamSources sources_;
  std::vector<Target> targets_;
  const Json* root_ = nullptr;
  // Where each element of the scene was read from, for the whole-scene check's messages.
  std::map<const SceneElement*, JsonPlace> placeOf_;
};

}  // namespace

bool LoadSceneText(const std::string& text, const std::string& path, const ClassDirectory& classes,
                   Scene* scene, Failure* failure) {
  Json root;
  SceneReadError syntax;
  // A syntax error returns before the scene is touched.
  if (!ParseStrictJson(text, &root, &syntax)) return syntax.Give(path, failure);
  scene->path = path;
  try {
    JsonSceneReader(classes, FolderOf(path), scene).Read(root, text);
  } catch (const SceneReadError& e) {
    return e.Give(path, failure);
  } catch (const Json::exception& e) {
    // Catches what the JSON library throws by itself, which knows no JsonPlace, so the message has
    // the file's path and the library's own words.
    return Fail(failure, ExitCode::kInputWrong, path + ": " + e.what());
  }
  return true;
}
