// Scene: everything one render needs. Scene files of either format (host/scenefile) fill it;
// the renderer reads it.
//
// Ownership: the named textures and materials, and the scene's own elements (its settings,
// camera, lights, shapes and effects: scene_element.h), are held as references by the scene's
// root (SceneRoot), so that they live in the host's reference graph like any other target and
// are deleted through it when the scene goes. A texture used as a sub-texture is held by its
// parent's reference too, and lives until the last holder lets go.
//
// The elements' values are set through their parameter blocks. Update(t) caches them at time t
// as the plain values below (width ... effects), which is all the renderer reads; a new scene
// has them cached at time 0, and a change of an element shows there after the next Update.
// Only the camera, the lights and the meshes' transforms animate: Update writes the other plain
// values only when an element has changed since, so that the effects and shapes may be read on
// other threads (the frames' files are written while the next frame renders) while Update runs
// for another time. A mesh that moves gets new placements in `models` (each placement is never
// changed once made), which the renderer, not the files, reads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "color.h"
#include "interval.h"
#include "reference.h"

class Mtl;
struct ModelPlacement;  // host/assets: a stage above this one reads model files
class SceneElement;
enum class ElementKind;
class Texmap;

// The host's root of a scene's reference graph: reference i is the i-th target added.
class SceneRoot : public ReferenceMaker {
 public:
  ~SceneRoot() override;

  // Holds target as a new reference; its index, or -1 when the graph refused it.
  int Add(ReferenceTarget* target);
  // Holds target as reference `index` in place of what it held; false when the graph refused it.
  bool Replace(int index, ReferenceTarget* target);

  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override;

  // Whether anything it holds has changed, or been added, since the last call.
  bool TakeChange();

 private:
  std::vector<ReferenceTarget*> refs_;
  bool changed_ = true;
};

struct NamedTexture {
  std::string name;
  Texmap* map;  // held by the scene's root
};

struct NamedMaterial {
  std::string name;
  Mtl* mtl;  // held by the scene's root
};

// The plain values that Scene::Update caches from the elements. They hold no defaults of their
// own: scene_element.cpp describes each value, with its default and range, and the functions
// below (CameraOf ...) fill them from an element's block. Made apart from a scene, they are zero
// until filled; DefaultCamera and the like give a kind's defaults.

// A pinhole camera looking from `position` at `target`; `fov` is the vertical field of view in
// degrees.
struct Camera {
  Point3 position;
  Point3 target;
  Point3 up;
  float fov = 0;
};

// A point light. Colour times intensity is what it brings to a surface facing it, whatever the
// distance (no fall-off, so that a scene is easy to light).
struct Light {
  Point3 position;
  AColor colour;
  float intensity = 0;
  bool shadows = false;
};

enum class ShapeKind { Plane, Sphere, Box };

// One surface of the scene and the material it is shaded with; with none, the renderer shades it
// with the SDK's plain grey material. UV mapping:
// - Plane: a rectangle of `size` (width along its u axis, height along v) centred at `center`,
//   facing `normal`; UV runs 0..1 across it.
// - Sphere: u runs once around the `up` axis (the world's y), v from the bottom pole (0) to the
//   top (1).
// - Box: axis-aligned from `center - size/2` to `center + size/2`; every face gets UV 0..1.
struct SceneShape {
  std::string name;
  ShapeKind shape = ShapeKind::Plane;
  Point3 center;
  Point3 normal;            // Plane: of length 1
  Point3 size;              // Plane (x, y) and Box (x, y, z)
  float radius = 0;         // Sphere
  Mtl* material = nullptr;  // held by the scene's root, or null

  bool operator==(const SceneShape& o) const {
    return name == o.name && shape == o.shape && center == o.center && normal == o.normal &&
           size == o.size && radius == o.radius && material == o.material;
  }
};

// A shape of kind mesh: a model file's meshes placed by toWorld = T·R·S (R = Rz·Ry·Rx, degrees),
// above the file's own node transforms. The stage that reads model files turns these into
// `models` (Scene::placeModels).
struct MeshObject {
  std::string name;  // put in front of the file's node names in the mattes ("robot/arm")
  std::string file;  // the model file's path as the scene resolved it
  float toWorld[3][4] = {};  // row-major, as AffineTransform

  bool operator==(const MeshObject& o) const;
};

// toWorld of a mesh object from its translate, its rotate in degrees and its scale.
void MeshObjectTransform(const Point3& translate, const Point3& rotateDegrees, const Point3& scale,
                         float toWorld[3][4]);

enum class EffectKind { Glow, ColourCorrect };

// A post effect that selects the pixels whose G-buffer id is `id` (effects.h says how each acts).
// Only the values of its kind are filled; the others stay 0.
struct Effect {
  EffectKind kind = EffectKind::Glow;
  int id = 0;
  AColor colour;          // Glow: its colour; ColourCorrect: a gain per channel
  float size = 0;         // Glow: its reach in pixels
  float intensity = 0;    // Glow: its strength
  float saturation = 0;   // ColourCorrect: 0 grey, 1 unchanged, above 1 stronger
  float brightness = 0;   // ColourCorrect: added after gain
};

// The plain values of `element`, of the struct's kind, at time t, narrowing valid to the times
// they hold: what Scene::Update caches. ShapeOf takes a shape that is no mesh, MeshObjectOf a
// mesh.
Camera CameraOf(const SceneElement& camera, TimeValue t, Interval& valid);
Light LightOf(const SceneElement& light, TimeValue t, Interval& valid);
SceneShape ShapeOf(const SceneElement& shape, TimeValue t, Interval& valid);
MeshObject MeshObjectOf(const SceneElement& mesh, TimeValue t, Interval& valid);
Effect EffectOf(const SceneElement& effect, TimeValue t, Interval& valid);

// A kind's values at the defaults of its description, for values made apart from a scene (the
// renderer's tests and benchmarks); std::bad_alloc when memory runs out.
Camera DefaultCamera();
SceneShape DefaultShape(ShapeKind kind);
Effect DefaultEffect(EffectKind kind);

struct Scene {
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::string path;  // the file it came from, for messages; empty when built in memory

  // Cached by Update from the elements (the constructor caches their defaults).
  int width = 0, height = 0;
  int samples = 0;                   // samples per pixel, stratified
  int frameStart = 0, frameEnd = 0;  // inclusive
  AColor background;
  AColor ambient;
  Camera camera;
  std::vector<Light> lights;
  std::vector<SceneShape> shapes;
  // Changes whenever Update changes a value of `shapes` or the materials that name them, so
  // that what is built from them (the renderer's hierarchy, the mattes' keys) is built again
  // only then. No two scenes of a process share a version.
  int shapesVersion;
  std::vector<Effect> effects;
  // The model files the scene places, each placement immutable once made: a model that moves
  // is a new placement, so that the renderer tells a change by the pointers alone. Their
  // meshes are drawn after `shapes`, which keep their indices.
  std::vector<std::shared_ptr<const ModelPlacement>> models;
  // The mesh shapes, in their order among the shape elements, at the time of the last Update.
  std::vector<MeshObject> meshObjects;
  // Set by the stage that read the scene's model files: called by Update whenever a mesh object
  // changed (it moved, or its element did), to make `models` from them. Without it, `models`
  // are left as they are.
  std::function<void(Scene&)> placeModels;
  // Names for G-buffer ids 1 to 255, for their mattes; an id without one is named by its number.
  std::map<int, std::string> idNames;

  // In the order they were added; names are unique within each list. Add them through
  // AddTexture and AddMaterial, which keep the lookup by name.
  std::vector<NamedTexture> textures;
  std::vector<NamedMaterial> materials;

  // Holds map (or mtl) under name; false, holding nothing, when the graph refuses it. The scene
  // then owns the target: it is deleted with the scene, through the reference graph. A target
  // without a name of its own takes `name`, which the rollups' texture buttons then show.
  bool AddTexture(const std::string& name, Texmap* map);
  bool AddMaterial(const std::string& name, Mtl* mtl);
  Texmap* FindTexture(const std::string& name) const;
  Mtl* FindMaterial(const std::string& name) const;
  // The textures' names in order, for a message: "a, b, c", or "(none)".
  std::string TextureNames() const;

  // The scene's elements, held by its root, in their order; there is always one settings
  // element and one camera.
  SceneElement* SettingsElement() const { return settings_; }
  SceneElement* CameraElement() const { return camera_; }
  const std::vector<SceneElement*>& LightElements() const { return lights_; }
  const std::vector<SceneElement*>& ShapeElements() const { return shapes_; }
  const std::vector<SceneElement*>& EffectElements() const { return effects_; }
  // Holds element: settings or a camera in place of the scene's, a light, shape or effect after
  // those of its kind. False, holding nothing, when the graph refuses it; either way the scene
  // then owns it.
  bool AddElement(SceneElement* element);
  // A new light, shape or effect of `kind` at its defaults, held by the scene; null when memory
  // or the graph refuse it.
  SceneElement* NewElement(ElementKind kind);

  // Calls Update on every material and texture for time t and caches the elements' values at
  // t; the validity of them all.
  Interval Update(TimeValue t);
  // Caches the elements' values at t alone, narrowing valid to the times they hold.
  void CacheElements(TimeValue t, Interval& valid);

  SceneRoot& Root() { return *root_; }

 private:
  void CacheStill();

  std::unique_ptr<SceneRoot> root_;
  SceneElement* settings_ = nullptr;  // root reference 0
  SceneElement* camera_ = nullptr;    // root reference 1
  std::vector<SceneElement*> lights_, shapes_, effects_;
  size_t materialsOfShapes_ = 0;  // scene.materials' count when shapesVersion last changed
  // By name, so that a scene of many textures is built in time linear in their number.
  std::map<std::string, Texmap*> textureByName_;
  std::map<std::string, Mtl*> materialByName_;
};

// The time of frame `frame`, in ticks.
inline TimeValue FrameTime(int frame) { return frame * TICKS_PER_FRAME; }
