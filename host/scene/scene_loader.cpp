/*
 * Reads a JSON scene file into a Scene. LoadSceneFile fetches the text and LoadSceneText parses it
 * and hands the root to a SceneReader, which checks each section and stores its values in the
 * scene as it goes. Textures and materials are made first, then checked for loops, and only then
 * given their parameters; objects come later because they look up materials by name. Errors inside
 * the reader travel as exceptions that carry their place in the file, and LoadSceneText turns them
 * into one line of text. A read that fails can therefore leave the scene partly filled.
 */
#include "scene_loader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "class_desc.h"
#include "class_directory.h"
#include "file_system.h"
#include "host_paths.h"
#include "json_values.h"
#include "mtl.h"
#include "scene.h"
#include "scene_params.h"
#include "texmap.h"
#include "windows_error.h"

namespace {


// Lists the valid choices for an error message, with "(none)" so that the sentence does not end in
// nothing.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return list.empty() ? "(none)" : list;
}

// One texture or material of the file, between its making and the setting of its parameters.
struct Target {
  std::string name;
  // Not owned here: MakeTargets records an object after the scene has agreed to hold it.
  MtlBase* object;
  // Points into the parsed file, so the root Json must outlive the reader and stay unchanged while
  // it runs.
  const Json* params;  // null when the file gives none
  // The place of the "params" object, not of the target itself, so that adding a key names the
  // parameter at fault.
  JsonPlace place;
};

// The methods rely on Fail not returning: the code after a failed check uses the value as if the
// check had passed. A key that is absent leaves the value that the scene or a new struct already
// has.
class SceneReader {
 public:
  SceneReader(const ClassDirectory& classes, const std::string& folder, Scene* scene)
      : classes_(classes), scene_(scene), sources_{scene, folder} {}

  void Read(const Json& root) {
    JsonPlace top;
    ExpectObject(root, top,
                 {"image", "frames", "background", "ambient", "camera", "lights", "textures",
                  "materials", "objects", "effects", "ids"});
    if (root.contains("image")) ReadImage(root["image"], top / "image");
    if (root.contains("frames")) ReadFrames(root["frames"], top / "frames");
    if (root.contains("background"))
      scene_->background = ReadColor(root["background"], top / "background");
    if (root.contains("ambient")) scene_->ambient = ReadColor(root["ambient"], top / "ambient");
    if (root.contains("camera")) ReadCamera(root["camera"], top / "camera");

    // Every texture and material exists before any parameter is set, so that a texmap
    // parameter may name a texture that comes later in the file.
    if (root.contains("textures")) MakeTargets(root["textures"], top / "textures", true);
    if (root.contains("materials")) MakeTargets(root["materials"], top / "materials", false);
    // Needs the targets of both lists, and must come before SetParams, which makes the references.
    CheckSubTextureCycles();
    for (const Target& target : targets_) SetParams(target);

    if (root.contains("lights"))
      ReadArray(root["lights"], top / "lights", [&](const Json& v, const JsonPlace& p) {
        scene_->lights.push_back(ReadLight(v, p));
      });
    // Stays after the materials: ReadObject resolves each material name on the spot, unlike the
    // texture names, which may point ahead.
    if (root.contains("objects"))
      ReadArray(root["objects"], top / "objects", [&](const Json& v, const JsonPlace& p) {
        scene_->objects.push_back(ReadObject(v, p));
      });
    if (root.contains("effects"))
      ReadArray(root["effects"], top / "effects", [&](const Json& v, const JsonPlace& p) {
        scene_->effects.push_back(ReadEffect(v, p));
      });
    if (root.contains("ids")) ReadIdNames(root["ids"], top / "ids");
  }

 private:
  // Calls each with every element and its place, which includes the index, so that an error can
  // tell the third light from the first.
  template <typename Each>
  void ReadArray(const Json& value, const JsonPlace& place, Each each) {
    if (!value.is_array()) Fail(place, "expected an array, found " + Describe(value));
    for (size_t i = 0; i < value.size(); ++i) each(value[i], place / i);
  }

  void ReadImage(const Json& v, const JsonPlace& p) {
    ExpectObject(v, p, {"width", "height", "samples"});
    if (v.contains("width")) scene_->width = ReadInt(v["width"], p / "width", 1, 8192);
    if (v.contains("height")) scene_->height = ReadInt(v["height"], p / "height", 1, 8192);
    if (v.contains("samples")) scene_->samples = ReadInt(v["samples"], p / "samples", 1, 256);
  }

  void ReadFrames(const Json& v, const JsonPlace& p) {
    ExpectObject(v, p, {"start", "end"});
    if (v.contains("start")) scene_->frameStart = ReadInt(v["start"], p / "start", 0, 100000);
    // Without an "end" the range is the single frame "start": {"start": 12} gives 12 to 12. This
    // overwrites whatever last frame the scene had.
    scene_->frameEnd = scene_->frameStart;
    if (v.contains("end")) scene_->frameEnd = ReadInt(v["end"], p / "end", 0, 100000);
    // Equal frames pass, as a range of one. The test runs even when "end" is absent, but then the
    // two are equal.
    if (scene_->frameEnd < scene_->frameStart)
      Fail(p / "end", "the last frame " + std::to_string(scene_->frameEnd) +
                          " comes before the first frame " + std::to_string(scene_->frameStart));
  }

  void ReadCamera(const Json& v, const JsonPlace& p) {
    ExpectObject(v, p, {"position", "target", "up", "fov"});
    Camera& c = scene_->camera;
    if (v.contains("position")) c.position = ReadPoint(v["position"], p / "position");
    if (v.contains("target")) c.target = ReadPoint(v["target"], p / "target");
    if (v.contains("up")) c.up = ReadPoint(v["up"], p / "up");
    if (v.contains("fov")) c.fov = ReadFloat(v["fov"], p / "fov", 1.0f, 170.0f);
    // Checked after all the keys are read, because a file may give only some of them: a new
    // position can clash with a target or an up direction that the scene already had.
    Point3 forward = c.target - c.position;
    // Comes before the test of "up", since a zero forward vector would also make the cross product
    // zero and put the blame on the wrong key.
    if (forward.Length() == 0.0f) Fail(p / "target", "the camera looks at its own position");
    // The product is zero when the two vectors are parallel or opposite, or when "up" itself is
    // zero. From (0, 0, 10) to the origin, forward is (0, 0, -10), so an up of (0, 0, 1) is
    // refused: it leaves the camera's roll undefined.
    if (CrossProd(forward, c.up).Length() == 0.0f)
      Fail(p / "up", "the up direction must not lie along the direction the camera looks");
  }

  Light ReadLight(const Json& v, const JsonPlace& p) {
    ExpectObject(v, p, {"position", "color", "intensity", "shadows"});
    Light light;
    if (v.contains("position")) light.position = ReadPoint(v["position"], p / "position");
    if (v.contains("color")) light.colour = ReadColor(v["color"], p / "color");
    if (v.contains("intensity"))
      light.intensity = ReadFloat(v["intensity"], p / "intensity", 0.0f, 1000.0f);
    if (v.contains("shadows")) light.shadows = ReadBool(v["shadows"], p / "shadows");
    return light;
  }

  // {"5": "rust", ...}: names of G-buffer ids for their mattes.
  void ReadIdNames(const Json& v, const JsonPlace& p) {
    if (!v.is_object())
      Fail(p, "expected an object from G-buffer ids to names, such as {\"5\": \"rust\"}; found " +
                  Describe(v));
    for (auto item = v.begin(); item != v.end(); ++item) {
      const std::string& key = item.key();
      char* end = nullptr;
      long id = std::strtol(key.c_str(), &end, 10);
      // strtol alone would accept " 5" and "+5", so the key must also consist of digits. An empty
      // key has no other digit to fail on and is tested by itself. A number too large for a long
      // comes back as the largest long and falls to the test against 255.
      if (key.empty() || *end || key.find_first_not_of("0123456789") != std::string::npos ||
          id < 1 || id > 255)
        Fail(p / key, "\"" + key + "\" is not a G-buffer id: ids are named by a whole number from "
                      "1 to 255");
      std::string name = ReadString(item.value(), p / key);
      if (name.empty()) Fail(p / key, "the name of id " + key + " is empty");
      // Keys that spell the same number, such as "5" and "05", share one entry, and the one read
      // later replaces the other.
      scene_->idNames[static_cast<int>(id)] = name;
    }
  }

  // Reads the shape before the rest, because the form of "size" depends on it. Keys that the shape
  // has no use for, such as the radius of a box, are still read and checked against their ranges.
  SceneObject ReadObject(const Json& v, const JsonPlace& p) {
    ExpectObject(v, p, {"name", "shape", "center", "normal", "size", "radius", "material"});
    SceneObject o;
    if (!v.contains("shape"))
      Fail(p, "an object needs a \"shape\": \"plane\", \"sphere\" or \"box\"");
    std::string shape = ReadString(v["shape"], p / "shape");
    if (shape == "plane")
      o.shape = ShapeKind::Plane;
    else if (shape == "sphere")
      o.shape = ShapeKind::Sphere;
    else if (shape == "box")
      o.shape = ShapeKind::Box;
    else
      Fail(p / "shape",
           "unknown shape \"" + shape + "\"; expected \"plane\", \"sphere\" or \"box\"");
    if (v.contains("name")) o.name = ReadString(v["name"], p / "name");
    if (v.contains("center")) o.center = ReadPoint(v["center"], p / "center");
    if (v.contains("normal")) {
      o.normal = ReadPoint(v["normal"], p / "normal");
      // Tested before Normalize, which has to divide by the length.
      if (o.normal.Length() == 0.0f) Fail(p / "normal", "a normal needs a length");
      // Stored at length 1, so a file may give any length: [0, 0, 2] becomes (0, 0, 1).
      o.normal = Normalize(o.normal);
    }
    if (v.contains("size")) o.size = ReadSize(v["size"], p / "size", o.shape);
    if (v.contains("radius")) o.radius = ReadFloat(v["radius"], p / "radius", 1e-4f, 1e6f);
    if (v.contains("material")) {
      std::string name = ReadString(v["material"], p / "material");
      // Searches the materials that MakeTargets has added to the scene; the object keeps the
      // pointer, not the name.
      o.material = scene_->FindMaterial(name);
      if (!o.material) {
        std::vector<std::string> names;
        for (const NamedMaterial& m : scene_->materials) names.push_back(m.name);
        Fail(p / "material", "no material of the file is named \"" + name +
                                 "\"; the materials are: " + JoinNames(names));
      }
    }
    return o;
  }

  // Takes exactly three numbers for a box and two for other shapes; a missing or extra number is
  // an error and is not filled in or dropped.
  Point3 ReadSize(const Json& v, const JsonPlace& p, ShapeKind shape) {
    size_t count = shape == ShapeKind::Box ? 3 : 2;
    if (!v.is_array() || v.size() != count)
      Fail(p, std::string("expected ") +
                  (count == 3 ? "[x, y, z] sizes of the box" : "[width, height] of the plane") +
                  ", found " + Describe(v));
    // With two numbers the third size stays 1: [4, 3] gives (4, 3, 1).
    Point3 size(1, 1, 1);
    for (size_t i = 0; i < count; ++i)
      size[static_cast<int>(i)] = ReadFloat(v[i], p / i, 1e-4f, 1e6f);
    return size;
  }

  Effect ReadEffect(const Json& v, const JsonPlace& p) {
    // Tested here and not left to ExpectObject, because the list of allowed keys depends on
    // "type", which must be read first.
    if (!v.is_object()) Fail(p, "expected an object, found " + Describe(v));
    if (!v.contains("type")) Fail(p, "an effect needs a \"type\": \"glow\" or \"colorCorrect\"");
    std::string type = ReadString(v["type"], p / "type");
    Effect e;
    if (type == "glow") {
      ExpectObject(v, p, {"type", "id", "color", "size", "intensity"});
      e.kind = EffectKind::Glow;
      if (v.contains("color")) e.colour = ReadColor(v["color"], p / "color");
      if (v.contains("size")) e.size = ReadFloat(v["size"], p / "size", 0.0f, 256.0f);
      if (v.contains("intensity"))
        e.intensity = ReadFloat(v["intensity"], p / "intensity", 0.0f, 100.0f);
    } else if (type == "colorCorrect") {
      ExpectObject(v, p, {"type", "id", "gain", "saturation", "brightness"});
      e.kind = EffectKind::ColourCorrect;
      // The gain shares e.colour with a glow's colour; e.kind tells which of the two it is.
      if (v.contains("gain")) e.colour = ReadColor(v["gain"], p / "gain");
      if (v.contains("saturation"))
        e.saturation = ReadFloat(v["saturation"], p / "saturation", 0.0f, 10.0f);
      if (v.contains("brightness"))
        e.brightness = ReadFloat(v["brightness"], p / "brightness", -1.0f, 1.0f);
    } else {
      Fail(p / "type", "unknown effect \"" + type + "\"; expected \"glow\" or \"colorCorrect\"");
    }
    // The id has no default: both kinds of effect must say which G-buffer id they act on.
    if (!v.contains("id")) Fail(p, "an effect needs the G-buffer \"id\" (1 to 255) it acts on");
    e.id = ReadInt(v["id"], p / "id", 1, 255);
    return e;
  }

  // Makes the objects of one section, adds them to the scene and records them in targets_ without
  // touching their parameters. The flag chooses the super class to search, so a material class
  // named under "textures" is reported as unknown.
  void MakeTargets(const Json& list, const JsonPlace& place, bool textures) {
    if (!list.is_object())
      Fail(place, "expected an object of named " +
                      std::string(textures ? "textures" : "materials") + ", found " +
                      Describe(list));
    SClass_ID super = textures ? TEXMAP_CLASS_ID : MATERIAL_CLASS_ID;
    const char* kind = textures ? "texture" : "material";
    for (const auto& item : list.items()) {
      JsonPlace p = place / item.key();
      const Json& v = item.value();
      ExpectObject(v, p, {"class", "effectsChannel", "params"});
      if (!v.contains("class")) Fail(p, std::string("a ") + kind + " needs a \"class\"");
      std::string className = ReadString(v["class"], p / "class");
      const ClassDirectory::Entry* entry = classes_.FindByName(super, className);
      if (!entry)
        Fail(p / "class", "unknown " + std::string(kind) + " class \"" + className +
                              "\"; the known ones are: " + JoinNames(classes_.NamesOf(super)));
      auto* object = static_cast<MtlBase*>(entry->desc->Create(FALSE));
      if (!object) Fail(p / "class", "class \"" + className + "\" made no object");
      bool held = textures ? scene_->AddTexture(item.key(), static_cast<Texmap*>(object))
                           : scene_->AddMaterial(item.key(), static_cast<Mtl*>(object));
      if (!held) {
        // The scene has not taken the object, so it is deleted here, before Fail throws and the
        // pointer is lost.
        object->DeleteThis();
        Fail(p, std::string("the scene could not hold this ") + kind);
      }
      if (v.contains("effectsChannel"))
        object->gbufID =
            static_cast<unsigned>(ReadInt(v["effectsChannel"], p / "effectsChannel", 0, 255));
      // Checked now, so that the later passes can walk the parameters as an object without asking
      // again.
      if (v.contains("params") && !v["params"].is_object())
        Fail(p / "params", "expected an object of parameters, found " + Describe(v["params"]));
      targets_.push_back(
          Target{item.key(), object, v.contains("params") ? &v["params"] : nullptr, p / "params"});
    }
  }

  // Finds a parameter by name or fails with the names that the object does have.
  // CheckSubTextureCycles calls it first, so an unknown name stops the read before any parameter
  // is set.
  ParamHandle Param(const Target& target, const std::string& name, const JsonPlace& place) {
    ParamHandle param = FindParam(target.object, name);
    if (!param.block)
      Fail(place, "\"" + target.name + "\" has no parameter \"" + name +
                      "\"; its parameters are: " + ParamNames(target.object));
    return param;
  }

  // Sub-textures may not form a loop. The reference graph would refuse the closing reference
  // anyway; found here, the message can show the whole loop.
  void CheckSubTextureCycles() {
    // A reference from one target to a texture, with the place of the parameter that makes it,
    // where a loop is reported.
    struct Edge {
      std::string to;
      JsonPlace place;
    };
    // Keyed by the name of the target that holds the references. The names are those in the file,
    // since no reference has been made in the graph yet.
    std::map<std::string, std::vector<Edge>> edges;
    for (const Target& target : targets_) {
      if (!target.params) continue;
      for (const auto& item : target.params->items()) {
        JsonPlace p = target.place / item.key();
        ParamHandle param = Param(target, item.key(), p);
        // A texture named directly by a string makes an edge; null and other values are left to
        // SetParam.
        if (param.def->type == TYPE_TEXMAP && item.value().is_string())
          edges[target.name].push_back(Edge{item.value().get<std::string>(), p});
      }
    }
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    // A depth-first walk. It is a std::function because the lambda calls itself. A name that no
    // target has gets an empty list of edges here and is simply marked done.
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
      state[name] = 1;
      path.push_back(name);
      // The recursion may add entries to edges during this loop; std::map keeps the existing ones
      // in place, so the list being walked stays valid.
      for (const Edge& edge : edges[name]) {
        // The texture is already on the path that led here, so this edge closes a loop. Meeting
        // one that is done (2) is no loop: two parents may share a sub-texture.
        if (state[edge.to] == 1) {
          std::string loop;
          bool on = false;
          // Skips the part of the path before the loop. With the path wall, wood, noise and an
          // edge from noise back to wood, the message reads "wood -> noise -> wood".
          for (const std::string& n : path) {
            on = on || n == edge.to;
            if (on) loop += n + " -> ";
          }
          Fail(edge.place, "the sub-textures form a loop: " + loop + edge.to);
        }
        if (state[edge.to] == 0) visit(edge.to);
      }
      path.pop_back();
      state[name] = 2;
    };
    // Starts from every target not yet reached, because a loop may lie among textures that no
    // material uses.
    for (const Target& target : targets_)
      if (state[target.name] == 0) visit(target.name);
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
  ParamSources sources_;
  // In the order of making, textures before materials, and their parameters are set in that order
  // too.
  std::vector<Target> targets_;
};

// nlohmann's message: "[json.exception.parse_error.101] parse error at line 3, column 5: what".
std::string SyntaxError(const std::string& path, const std::string& message) {
  // Moves the position to the front, as compilers write it: the message above, for scene.json,
  // becomes "scene.json:3:5: JSON syntax error: what".
  int line = 0, column = 0;
  size_t at = message.find(" line ");
  // Searched from " line " onwards, so that the colon found is the one after the position. If
  // either is not found, the library's whole message is used.
  size_t colon = message.find(": ", at == std::string::npos ? 0 : at);
  if (at != std::string::npos &&
      std::sscanf(message.c_str() + at, " line %d, column %d", &line, &column) == 2 &&
      colon != std::string::npos)
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) +
           ": JSON syntax error: " + message.substr(colon + 2);
  return path + ": JSON syntax error: " + message;
}

}  // namespace

// The path is not opened here: it supplies the folder given to the reader for its sources and the
// start of each error message. The scene gets its path once the text has parsed, before its
// contents are checked.
bool LoadSceneText(const std::string& text, const std::string& path, const ClassDirectory& classes,
                   Scene* scene, std::string* error) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    *error = SyntaxError(path, e.what());
    return false;
  }
  scene->path = path;
  // Two kinds of error end here: those raised by the reader's own checks, which know their place
  // in the file, and those of the JSON library, which bring just a message.
  try {
    SceneReader(classes, FolderOf(path), scene).Read(root);
  } catch (const SceneFileError& e) {
    *error = path + ": " + e.place.Text() + ": " + e.what;
    return false;
  } catch (const Json::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  return true;
}

// Adds the reading of the file to LoadSceneText. When that fails, the scene is untouched and the
// error carries the text for the Windows error code.
bool LoadSceneFile(const std::string& path, const ClassDirectory& classes, Scene* scene,
                   std::string* error) {
  std::string text;
  DWORD code = 0;
  if (!ReadWholeFile(path, &text, &code)) {
    *error = path + ": cannot read the scene file: " + WindowsErrorText(code);
    return false;
  }
  return LoadSceneText(text, path, classes, scene, error);
}
