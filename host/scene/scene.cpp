/*
 * Keeps a scene's elements, materials and textures as references of one root, and copies the
 * elements' parameters into plain structs for reading. A change to any of them sets the root's
 * flag; the next CacheElements takes the flag and has CacheStill reread the values that do not
 * animate. Camera, lights and mesh placements are read at each call, for the time asked. Update
 * runs the materials and textures first, then the caching, and returns the interval over which the
 * result holds. An element added later therefore shows in the structs only after the next Update.
 */
#include "scene.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "mtl.h"
#include "scene_element.h"
#include "texmap.h"

// Let go here, while this class's overrides still answer: virtual calls from a base class's
// destructor would no longer reach them.
SceneRoot::~SceneRoot() { DeleteAllRefsFromMe(); }

int SceneRoot::Add(ReferenceTarget* target) {
  int index = NumRefs();
  // The slot must exist first, since SetReference ignores an index past the end. A refused target
  // takes its slot away again, so indices stay without gaps.
  refs_.push_back(nullptr);
  if (ReplaceReference(index, target) != REF_SUCCEED) {
    refs_.pop_back();
    return -1;
  }
  changed_ = true;
  return index;
}

bool SceneRoot::Replace(int index, ReferenceTarget* target) {
  if (!(index >= 0 && index < NumRefs() && ReplaceReference(index, target) == REF_SUCCEED))
    return false;
  changed_ = true;
  return true;
}

RefResult SceneRoot::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) {
  // Only notes the change. However many messages arrive between two updates, the values are reread
  // once.
  if (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED) changed_ = true;
  return REF_SUCCEED;
}

bool SceneRoot::TakeChange() {
  bool changed = changed_;
  // Cleared as it is read, so that one change leads to one reread.
  changed_ = false;
  return changed;
}

RefTargetHandle SceneRoot::GetReference(int i) {
  return i >= 0 && i < NumRefs() ? refs_[i] : nullptr;
}

void SceneRoot::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumRefs()) refs_[i] = target;
}

namespace {

// Versions of shapes are unique to the process, so that a version tells one scene's shapes from
// another's too.
int NextShapesVersion() {
  // Atomic, so that scenes made on different threads cannot draw the same number; the first one
  // handed out is 1.
  static std::atomic<int> last{0};
  return ++last;
}

}  // namespace

Scene::Scene() : shapesVersion(NextShapesVersion()), root_(new SceneRoot) {
  settings_ = SceneElement::Make(ElementKind::Settings);
  camera_ = SceneElement::Make(ElementKind::Camera);
  // Settings must land in slot 0 and the camera in slot 1, where AddElement later replaces them.
  // On failure, an element without dependents is deleted here, while one that the root already
  // holds is left to the root: if only the camera is refused, the settings have a dependent and
  // are not touched.
  if (!settings_ || !camera_ || root_->Add(settings_) != 0 || root_->Add(camera_) != 1) {
    if (settings_ && settings_->NumDependents() == 0) settings_->DeleteThis();
    if (camera_ && camera_->NumDependents() == 0) camera_->DeleteThis();
    throw std::bad_alloc();
  }
  Interval valid = FOREVER;
  // The two Adds above have set the change flag, so this first call fills the still values too.
  CacheElements(0, valid);
}

// The root lets go of every target; those that nothing else holds are deleted by the graph.
Scene::~Scene() = default;

bool Scene::AddTexture(const std::string& name, Texmap* map) {
  // The root comes last in the test, so that a null map or a name already taken leaves no
  // reference behind. A refused map is not deleted here, unlike a refused element in AddElement.
  if (!map || FindTexture(name) || root_->Add(map) < 0) return false;
  // A map that already has a name keeps it, so its own name may differ from the one the scene
  // finds it by.
  if (map->GetName().Length() == 0) map->SetName(name.c_str());
  textures.push_back({name, map});
  textureByName_[name] = map;
  return true;
}

bool Scene::AddMaterial(const std::string& name, Mtl* mtl) {
  // Materials have a name table of their own: a material and a texture may share a name, two
  // materials may not.
  if (!mtl || FindMaterial(name) || root_->Add(mtl) < 0) return false;
  if (mtl->GetName().Length() == 0) mtl->SetName(name.c_str());
  materials.push_back({name, mtl});
  materialByName_[name] = mtl;
  return true;
}

Texmap* Scene::FindTexture(const std::string& name) const {
  auto found = textureByName_.find(name);
  return found == textureByName_.end() ? nullptr : found->second;
}

std::string Scene::TextureNames() const {
  std::string names;
  for (const NamedTexture& t : textures) names += (names.empty() ? "" : ", ") + t.name;
  return names.empty() ? "(none)" : names;
}

Mtl* Scene::FindMaterial(const std::string& name) const {
  auto found = materialByName_.find(name);
  return found == materialByName_.end() ? nullptr : found->second;
}

// Takes the element over: if the root refuses it and nothing else refers to it, it is deleted, and
// the caller must not use it after false. Settings and camera replace the present ones; other
// kinds are appended.
bool Scene::AddElement(SceneElement* element) {
  if (!element) return false;
  bool settings = element->Kind() == ElementKind::Settings;
  if (settings || element->Kind() == ElementKind::Camera) {
    if (!root_->Replace(settings ? 0 : 1, element)) {
      if (element->NumDependents() == 0) element->DeleteThis();
      return false;
    }
    (settings ? settings_ : camera_) = element;
    return true;
  }
  // Whatever is neither light nor shape goes to the effects, where EffectOf tells a glow from a
  // colour correction.
  std::vector<SceneElement*>& list = element->Kind() == ElementKind::Light   ? lights_
                                     : element->Kind() == ElementKind::Shape ? shapes_
                                                                             : effects_;
  // Room first, so that the push_back below cannot fail once the root holds the element; grown
  // geometrically, so that a scene of n elements is built in time linear in n.
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 8 : 2 * list.size());
  if (root_->Add(element) < 0) {
    if (element->NumDependents() == 0) element->DeleteThis();
    return false;
  }
  list.push_back(element);
  return true;
}

SceneElement* Scene::NewElement(ElementKind kind) {
  SceneElement* element = SceneElement::Make(kind);
  // AddElement has already dealt with a refused element, so there is nothing to delete here.
  return AddElement(element) ? element : nullptr;
}

Interval Scene::Update(TimeValue t) {
  // Starts unlimited; each value read at t narrows it to the times at which that value stays the
  // same, so the end result is the overlap of them all.
  Interval valid = FOREVER;
  for (const NamedMaterial& m : materials) m.mtl->Update(t, valid);
  for (const NamedTexture& tex : textures) tex.map->Update(t, valid);
  CacheElements(t, valid);
  return valid;
}

namespace {

Point3 PointAt(IParamBlock2* b, ParamID id, TimeValue t, Interval& valid) {
  Point3 v;
  b->GetValue(id, t, v, valid);
  return v;
}
AColor ColourAt(IParamBlock2* b, ParamID id, TimeValue t, Interval& valid) {
  AColor v;
  b->GetValue(id, t, v, valid);
  return v;
}
float FloatAt(IParamBlock2* b, ParamID id, TimeValue t, Interval& valid) {
  // Set beforehand, so that a read that stores nothing gives 0 and not an undefined value.
  float v = 0;
  b->GetValue(id, t, v, valid);
  return v;
}
int IntAt(IParamBlock2* b, ParamID id, TimeValue t, Interval& valid) {
  int v = 0;
  b->GetValue(id, t, v, valid);
  return v;
}

// A new element of `kind`, deleted with this.
struct ScratchElement {
  explicit ScratchElement(ElementKind kind) : element(SceneElement::Make(kind)) {
    // An object whose constructor throws is never destroyed, so the destructor can count on an
    // element.
    if (!element) throw std::bad_alloc();
  }
  ~ScratchElement() { element->DeleteThis(); }
  // A copy would delete the same element a second time.
  ScratchElement(const ScratchElement&) = delete;
  ScratchElement& operator=(const ScratchElement&) = delete;
  SceneElement* element;
};

}  // namespace

Camera CameraOf(const SceneElement& camera, TimeValue t, Interval& valid) {
  IParamBlock2* b = camera.Block();
  Camera c;
  c.position = PointAt(b, kCameraPosition, t, valid);
  c.target = PointAt(b, kCameraTarget, t, valid);
  c.up = PointAt(b, kCameraUp, t, valid);
  c.fov = FloatAt(b, kCameraFov, t, valid);
  return c;
}

Light LightOf(const SceneElement& light, TimeValue t, Interval& valid) {
  IParamBlock2* b = light.Block();
  Light l;
  l.position = PointAt(b, kLightPosition, t, valid);
  l.colour = ColourAt(b, kLightColour, t, valid);
  l.intensity = FloatAt(b, kLightIntensity, t, valid);
  l.shadows = IntAt(b, kLightShadows, t, valid) != 0;
  return l;
}

SceneShape ShapeOf(const SceneElement& shape, TimeValue t, Interval& valid) {
  IParamBlock2* b = shape.Block();
  SceneShape o;
  o.shape = static_cast<ShapeKind>(IntAt(b, kShapeKind, t, valid));
  // Read without the interval: a name does not limit how long the cached values hold.
  o.name = b->GetStr(kShapeName, t).data();
  o.center = PointAt(b, kShapeCenter, t, valid);
  // A normal of no length is refused by the scene's check; the cache keeps it finite.
  Point3 normal = PointAt(b, kShapeNormal, t, valid);
  // A normal of (0, 0, 2) becomes (0, 0, 1), and one of (0, 0, 0) becomes (0, 1, 0).
  o.normal = normal.Length() > 0.0f ? Normalize(normal) : Point3(0, 1, 0);
  o.size = PointAt(b, kShapeSize, t, valid);
  o.radius = FloatAt(b, kShapeRadius, t, valid);
  o.material = shape.Material();
  return o;
}

MeshObject MeshObjectOf(const SceneElement& mesh, TimeValue t, Interval& valid) {
  IParamBlock2* b = mesh.Block();
  MeshObject m;
  m.name = b->GetStr(kShapeName, t).data();
  m.file = b->GetStr(kShapeFile, t).data();
  // The three parameters are folded into one matrix at time t, so comparing matrices is enough for
  // CacheElements to see that a mesh has moved.
  MeshObjectTransform(PointAt(b, kShapeTranslate, t, valid), PointAt(b, kShapeRotate, t, valid),
                      PointAt(b, kShapeScale, t, valid), m.toWorld);
  return m;
}

Effect EffectOf(const SceneElement& effect, TimeValue t, Interval& valid) {
  IParamBlock2* b = effect.Block();
  Effect e;
  if (effect.Kind() == ElementKind::Glow) {
    e.kind = EffectKind::Glow;
    e.id = IntAt(b, kGlowId, t, valid);
    e.colour = ColourAt(b, kGlowColour, t, valid);
    e.size = FloatAt(b, kGlowSize, t, valid);
    e.intensity = FloatAt(b, kGlowIntensity, t, valid);
  } else {
    // Here colour carries the gain. Size and intensity keep the values that Effect starts with, as
    // saturation and brightness do for a glow.
    e.kind = EffectKind::ColourCorrect;
    e.id = IntAt(b, kCorrectId, t, valid);
    e.colour = ColourAt(b, kCorrectGain, t, valid);
    e.saturation = FloatAt(b, kCorrectSaturation, t, valid);
    e.brightness = FloatAt(b, kCorrectBrightness, t, valid);
  }
  return e;
}

Camera DefaultCamera() {
  // The defaults are read from a newly made element, so that no second list of them has to be kept
  // in step with the parameters.
  ScratchElement camera(ElementKind::Camera);
  Interval valid = FOREVER;
  return CameraOf(*camera.element, 0, valid);
}

SceneShape DefaultShape(ShapeKind kind) {
  ScratchElement shape(ElementKind::Shape);
  // Set before the read, so that ShapeOf reports the kind asked for.
  shape.element->Block()->SetValue(kShapeKind, 0, static_cast<int>(kind));
  Interval valid = FOREVER;
  return ShapeOf(*shape.element, 0, valid);
}

Effect DefaultEffect(EffectKind kind) {
  ScratchElement effect(kind == EffectKind::Glow ? ElementKind::Glow : ElementKind::ColourCorrect);
  Interval valid = FOREVER;
  return EffectOf(*effect.element, 0, valid);
}

void Scene::CacheElements(TimeValue t, Interval& valid) {
  if (root_->TakeChange()) CacheStill();
  // Read at each call, flag or no flag: an animated value differs from one time to the next
  // without anything having been edited.
  camera = CameraOf(*camera_, t, valid);

  lights.resize(lights_.size());
  for (size_t i = 0; i < lights_.size(); ++i) lights[i] = LightOf(*lights_[i], t, valid);

  // Meshes at time t: placed anew only when one moved or changed.
  std::vector<MeshObject> meshes;
  for (SceneElement* element : shapes_)
    if (IntAt(element->Block(), kShapeKind, t, valid) == kMeshShapeKind)
      meshes.push_back(MeshObjectOf(*element, t, valid));
  // The second test catches meshes that have not changed but whose models do not match them in
  // number, as when placeModels was set only after the meshes had been cached.
  if (meshes != meshObjects || (placeModels && models.size() != meshes.size())) {
    // Stored before the call, since placeModels is handed the scene and finds the new placements
    // there.
    meshObjects = std::move(meshes);
    if (placeModels) placeModels(*this);
  }
}

// The values that do not animate, read at time 0.
void Scene::CacheStill() {
  const TimeValue t = 0;
  // An interval of its own, thrown away at the end, so that these reads do not narrow the one that
  // Update returns.
  Interval valid = FOREVER;
  IParamBlock2* s = settings_->Block();
  width = IntAt(s, kWidth, t, valid);
  height = IntAt(s, kHeight, t, valid);
  samples = IntAt(s, kSamples, t, valid);
  frameStart = IntAt(s, kFrameStart, t, valid);
  frameEnd = IntAt(s, kFrameEnd, t, valid);
  background = ColourAt(s, kBackground, t, valid);
  ambient = ColourAt(s, kAmbient, t, valid);

  // Compared as they are read, so that an unchanged scene keeps its version without a copy.
  std::vector<SceneElement*> drawn;
  for (SceneElement* element : shapes_)
    if (IntAt(element->Block(), kShapeKind, t, valid) != kMeshShapeKind) drawn.push_back(element);

  // The number of materials counts as well: a shape's matte name for its material is looked up in
  // scene.materials, which can grow while the shapes stay equal.
  bool shapesChanged = shapes.size() != drawn.size() || materials.size() != materialsOfShapes_;
  shapes.resize(drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    SceneShape o = ShapeOf(*drawn[i], t, valid);
    // Slots that the resize added hold a default shape; even if the new shape equals it, the
    // difference in size has already marked the change.
    if (!(o == shapes[i])) {
      shapes[i] = std::move(o);
      shapesChanged = true;
    }
  }
  if (shapesChanged) {
    // Whoever keeps data made from the shapes can compare this number alone. Moving a light sets
    // the root's flag too, but finds the shapes equal and leaves the version as it was.
    shapesVersion = NextShapesVersion();
    materialsOfShapes_ = materials.size();
  }

  // Effects are simply copied again, and have no part in shapesVersion.
  effects.resize(effects_.size());
  for (size_t i = 0; i < effects_.size(); ++i) effects[i] = EffectOf(*effects_[i], t, valid);
}

bool MeshObject::operator==(const MeshObject& o) const {
  // The matrices are compared bit by bit: 0 and -0 count as different, which costs one needless
  // placement, while a NaN equals itself and does not force a new placement at each update.
  return name == o.name && file == o.file && std::memcmp(toWorld, o.toWorld, sizeof toWorld) == 0;
}

// Builds a matrix for column vectors: a point is scaled, turned about x, then y, then z, and moved
// last. With scale (2, 1, 1), a turn of 90 degrees about z and a move of (5, 0, 0), the point (1,
// 0, 0) goes to (2, 0, 0), then (0, 2, 0), then (5, 2, 0), up to rounding.
void MeshObjectTransform(const Point3& translate, const Point3& rotateDegrees, const Point3& scale,
                         float toWorld[3][4]) {
  // Sines, cosines and their products are worked out in doubles and rounded to float only when
  // they are stored.
  const double radians = 3.14159265358979323846 / 180.0;
  double cx = std::cos(rotateDegrees.x * radians), sx = std::sin(rotateDegrees.x * radians);
  double cy = std::cos(rotateDegrees.y * radians), sy = std::sin(rotateDegrees.y * radians);
  double cz = std::cos(rotateDegrees.z * radians), sz = std::sin(rotateDegrees.z * radians);
  // Rz·Ry·Rx, row by row.
  double r[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                    {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                    {-sy, cy * sx, cy * cx}};
  const float s[3] = {scale.x, scale.y, scale.z};
  const float t[3] = {translate.x, translate.y, translate.z};
  for (int row = 0; row < 3; ++row) {
    // The scale multiplies whole columns, which applies it along the mesh's own axes, before the
    // rotation; multiplying rows would stretch the turned mesh along the world's axes.
    for (int column = 0; column < 3; ++column)
      toWorld[row][column] = static_cast<float>(r[row][column] * s[column]);
    toWorld[row][3] = t[row];
  }
}
