/*
 * Opens a scene and prints what it holds: a summary line, the named textures and materials, the
 * models, then each collected object with its parameters and references, and last the classes that
 * were missing. Objects refer to one another by their index in a single table, which is built
 * before the first of them is printed and handed to the printing functions. All text goes through
 * one TextOutput, and its final Flush decides whether the listing counts as written.
 */
#include "info_command.h"

#include <algorithm>

#include "bitmap_manager.h"
#include "class_directory.h"
#include "command_help.h"
#include "for_each_param.h"
#include "frame_memory.h"
#include "missing_object.h"
#include "model_placement.h"
#include "mtl.h"
#include "open_scene.h"
#include "param_block.h"
#include "picture_list.h"
#include "scene.h"
#include "scene_element.h"
#include "scene_objects.h"
#include "strict_classes.h"
#include "texmap.h"
#include "text_output.h"

namespace {

// The host's own scene elements beside the super classes that modules offer.
const char* KindOf(SClass_ID super) {
  return super == SCENE_ELEMENT_CLASS_ID ? "scene element" : SuperClassName(super, "object");
}

std::string Number(float v) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 0.5 stays 0.5, while 1234567 prints
  // as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string ColourText(const AColor& c) {
  return "(" + Number(c.r) + ", " + Number(c.g) + ", " + Number(c.b) + ", " + Number(c.a) + ")";
}

// The value of parameter `def` at time t, as info prints it.
std::string ValueAt(IParamBlock2* pb, const ParamDef& def, TimeValue t, const SceneObjects& table) {
  // Each value is read with the getter of its declared type. A type without a case here, or a
  // choice without a word, prints as "?" rather than stopping the listing.
  switch (def.type) {
    case TYPE_FLOAT:
      return Number(pb->GetFloat(def.id, t));
    case TYPE_INT:
      return std::to_string(pb->GetInt(def.id, t));
    case TYPE_BOOL:
      return pb->GetInt(def.id, t) ? "on" : "off";
    case TYPE_CHOICE: {
      const char* word = ChoiceWord(def, pb->GetInt(def.id, t));
      return word ? word : "?";
    }
    case TYPE_RGBA:
      return ColourText(pb->GetColor(def.id, t));
    case TYPE_POINT3: {
      Point3 p = pb->GetPoint3(def.id, t);
      return "(" + Number(p.x) + ", " + Number(p.y) + ", " + Number(p.z) + ")";
    }
    case TYPE_STRING:
      return "\"" + std::string(pb->GetStr(def.id, t)) + "\"";
    case TYPE_TEXMAP: {
      Texmap* map = pb->GetTexmap(def.id, t);
      // A map is given by its index in the table, where its own entry has the details; an empty
      // slot is tested first and never looked up.
      return map ? "object " + std::to_string(table.IndexOf(map)) : "none";
    }
  }
  return "?";
}

void PrintBlock(TextOutput& out, IParamBlock2* pb, const SceneObjects& table) {
  ParamBlockDesc2* desc = pb->GetDesc();
  ReferenceMaker* owner = pb->GetOwner();
  // The cast down to ReferenceTarget holds only once IsRefTarget has said so. A block with no
  // owner, or with one that is not a reference target, prints -1.
  int ownerIndex =
      owner && owner->IsRefTarget() ? table.IndexOf(static_cast<ReferenceTarget*>(owner)) : -1;
  out.Printf("      block %d \"%s\" of object %d\n", pb->ID(), desc->InternalName(), ownerIndex);
  ForEachParam(pb, [&](IParamBlock2*, const ParamDef& def) {
    // The value at time 0 comes first, even for an animated parameter; its keys follow on the same
    // line, each with the value at its own time.
    std::string line = ValueAt(pb, def, 0, table);
    // A shape's kind reads as the word a scene file gives it.
    if (desc == ClassOf(ElementKind::Shape).Description() && def.id == kShapeKind)
      line += std::string(" (") + kShapeKindNames[pb->GetInt(kShapeKind)] + ")";
    int keys = pb->NumKeys(def.id);
    if (keys > 0) {
      line += "; keys:";
      for (int k = 0; k < keys; ++k) {
        TimeValue t = pb->GetKeyTime(def.id, k);
        // The division is done in floating point, so a key halfway between frames 2 and 3 prints
        // as frame 2.5 instead of being rounded to a whole frame.
        line += (k ? ", frame " : " frame ") + Number(static_cast<float>(t) / TICKS_PER_FRAME) +
                " " + ValueAt(pb, def, t, table);
      }
    }
    out.Printf("      %s = %s\n", def.internalName, line.c_str());
  });
}

// The pictures of a texture whose block names a file (a Bitmap): size, channels, depth, colour
// space, tiles and mip levels, as the texture reads them.
void PrintPictures(TextOutput& out, IParamBlock2* pb) {
  std::string file;
  // Stays -1 when the block has no choice parameter named "colorspace", which is how blocks that
  // are not picture textures drop out below.
  int space = -1;
  ForEachParam(pb, [&](IParamBlock2*, const ParamDef& def) {
    if (def.type == TYPE_STRING && (def.flags & P_FILENAME)) file = pb->GetStr(def.id, 0);
    if (def.type == TYPE_CHOICE && std::string(def.internalName) == "colorspace")
      space = pb->GetInt(def.id, 0);
  });
  // The stored number is checked against the enum's range before the cast, so a value outside it
  // prints no picture lines.
  if (space < 0 || space > int(TextureColorSpace::kRaw)) return;
  for (const std::string& line : PictureLines(file, static_cast<TextureColorSpace>(space)))
    out.Printf("      picture %s\n", line.c_str());
}

void PrintObject(TextOutput& out, ReferenceTarget* object, int index, const SceneObjects& table) {
  CStr className;
  object->GetClassName(className);
  SClass_ID super = object->SuperClassID();
  std::string name;
  // Only textures and materials are cast to MtlBase. An empty name is left out, but the G-buffer
  // id is printed either way.
  if (super == TEXMAP_CLASS_ID || super == MATERIAL_CLASS_ID) {
    auto* base = static_cast<MtlBase*>(object);
    if (base->GetName().Length()) name = " \"" + std::string(base->GetName()) + "\"";
    name += ", G-buffer id " + std::to_string(base->gbufID);
  }
  bool missing = FindMissingRecord(object) != nullptr;
  out.Printf("  %d %s %s, %s%s%s\n", index, className.Length() ? className.data() : "?",
             ClassIdText(object->ClassID()).c_str(), KindOf(super), name.c_str(),
             missing ? " (class not loaded: kept as saved)" : "");
  // The super class id alone does not allow the cast: an object with a missing record is left out
  // here, though its references are still listed below.
  if (super == PARAMETER_BLOCK2_CLASS_ID && !missing) {
    PrintBlock(out, static_cast<IParamBlock2*>(object), table);
    PrintPictures(out, static_cast<IParamBlock2*>(object));
  }
  std::string refs;
  for (int i = 0; i < object->NumRefs(); ++i) {
    ReferenceTarget* target = object->GetReference(i);
    // An empty reference keeps its slot number, so the text can read "0: object 4, 1: none".
    refs += (i ? ", " : "") + std::to_string(i) + ": " +
            (target ? "object " + std::to_string(table.IndexOf(target)) : std::string("none"));
  }
  if (!refs.empty()) out.Printf("      references %s\n", refs.c_str());
}

// "1 light", "2 lights".
std::string Count(size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A listing cut short by a full disk or a closed pipe is no listing.
ExitCode ListingNotWritten(FILE* err) {
  return Report(err, {ExitCode::kEnvironmentFailed, "the listing could not be written"}, "info");
}

// "model \"robot\": robot.glb: 3 nodes, 2 meshes, 1200 triangles (1800 placed), materials
// paint, steel; 1 UV set; bounds [-1 0 -1] to [1 2 1]", the bounds in the model file's space.
void PrintModel(TextOutput& listing, const ModelPlacement& m) {
  const Model& model = *m.model;
  // The first total counts each mesh once, the second once for each instance: a 600 triangle mesh
  // placed three times gives 600 and 1800.
  size_t triangles = 0, placed = 0;
  bool uvs = false;
  for (const TriangleMesh& mesh : model.meshes) {
    triangles += mesh.TriangleCount();
    uvs = uvs || !mesh.uvs.empty();
  }
  // The bounds start inside out, so that the first point sets both corners. If no instance has a
  // mesh they stay that way.
  Point3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (const ModelInstance& instance : model.instances) {
    // A node without a valid mesh index adds no triangles and no bounds, but is still among the
    // nodes counted in the line.
    if (instance.mesh < 0 || size_t(instance.mesh) >= model.meshes.size()) continue;
    const TriangleMesh& mesh = model.meshes[instance.mesh];
    placed += mesh.TriangleCount();
    for (const Point3& p : mesh.positions) {
      // Points are moved by their instance before they are compared, so a mesh placed twice widens
      // the bounds at both places.
      Point3 q = instance.toModel.Point(p);
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], q[a]), hi[a] = std::max(hi[a], q[a]);
    }
  }
  std::string materials;
  for (const ModelMaterial& material : model.materials)
    materials += (materials.empty() ? "" : ", ") + material.name;
  // Count only adds an "s", which would give "meshs", so this plural is formed in the format
  // arguments.
  size_t meshes = model.meshes.size();
  listing.Printf("model \"%s\": %s: %s, %zu mesh%s, %zu triangles (%zu placed), materials %s; %s",
                 m.name.c_str(), model.file.c_str(), Count(model.instances.size(), "node").c_str(),
                 meshes, meshes == 1 ? "" : "es", triangles, placed,
                 materials.empty() ? "(none)" : materials.c_str(),
                 uvs ? "1 UV set" : "no UV set");
  // With nothing placed, the bounds would still hold their starting values of 1e30 and are left
  // out.
  if (placed > 0)
    listing.Printf("; bounds [%g %g %g] to [%g %g %g]", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  listing.Printf("\n");
}

}  // namespace

ExitCode RunInfo(const std::vector<std::string>& args, FILE* out, FILE* err) {
  // The flag is accepted only after the scene; two arguments in the other order get the usage
  // text.
  bool strict = args.size() == 2 && args[1] == "--strict";
  if (args.size() != 1 && !strict) {
    std::fputs(CommandUsage("info").c_str(), err);
    return ExitCode::kCommandLineWrong;
  }
  // Opening reads the scene's pictures, a PNG or JPEG whole into the texture cache: no more
  // than a render holds at most.
  TheManager->SetTextureMemory(kDefaultTextureMemory);
  OpenedScene opened;
  Failure failure;
  if (!opened.Open(args[0], err, &failure)) return Report(err, failure);
  // A reference into `opened`, which therefore has to stay alive until the listing is finished.
  Scene& scene = opened.scene;
  // A scene of a million shapes lists some ten million lines: they go out in large pieces.
  TextOutput listing(out);
  listing.Printf("scene %s: %dx%d, %s, frames %d to %d, %s, %s, %s\n", args[0].c_str(), scene.width,
                 scene.height, Count(scene.samples, "sample").c_str(), scene.frameStart,
                 scene.frameEnd, Count(scene.lights.size(), "light").c_str(),
                 Count(scene.shapes.size(), "shape").c_str(),
                 Count(scene.effects.size(), "effect").c_str());
  // Collected once and before any "object N" is printed, so that the texture, material and
  // reference lines all take their numbers from the same table.
  SceneObjects table = CollectSceneObjects(scene);
  for (const NamedTexture& t : scene.textures)
    listing.Printf("texture \"%s\": object %d\n", t.name.c_str(), table.IndexOf(t.map));
  for (const NamedMaterial& m : scene.materials)
    listing.Printf("material \"%s\": object %d\n", m.name.c_str(), table.IndexOf(m.mtl));
  // An entry with no placement or no loaded model is passed over without a line.
  for (const std::shared_ptr<const ModelPlacement>& m : scene.models)
    if (m && m->model) PrintModel(listing, *m);
  listing.Printf("objects, %d:\n", static_cast<int>(table.objects.size()));
  for (size_t i = 0; i < table.objects.size(); ++i)
    PrintObject(listing, table.objects[i], static_cast<int>(i), table);
  // With nothing missing, --strict has nothing to refuse, so only the flush can still fail.
  if (opened.missing.empty()) {
    listing.Printf("missing classes: none\n");
    return listing.Flush() ? ExitCode::kDone : ListingNotWritten(err);
  }
  listing.Printf("missing classes, %d:\n", static_cast<int>(opened.missing.size()));
  for (const MissingClass& m : opened.missing)
    listing.Printf("  %s %s: %s, kept as they were\n", ClassIdText(m.id).c_str(),
                   SuperClassName(m.superClass, "object"), Count(m.objects, "object").c_str());
  // Flushed before the strict check: a refused scene still gets its full listing, and a listing
  // that could not be written is reported ahead of the refusal. Without --strict, missing classes
  // are listed and the command still ends in kDone.
  if (!listing.Flush()) return ListingNotWritten(err);
  std::string ids = MissingClassIds(opened.missing);
  if (strict && !ids.empty()) return Report(err, StrictRefusal(args[0], ids));
  return ExitCode::kDone;
}
