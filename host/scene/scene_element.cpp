/*
 * Describes the six kinds of element that a scene is made of, and makes, copies and links the
 * elements. Each kind pairs an ElementClass, with its name, id and help texts, with a
 * ParamBlockDesc2 that names that class and gives the values' types, defaults and ranges.
 * SceneElement::Make finds the class by kind and has it build the parameter block, which the
 * element holds as reference 0; a shape may also hold a material as reference 1. Both links go
 * through the reference graph, which calls GetReference and SetReference, so these must agree on
 * the indices.
 */
#include "scene_element.h"

#include <new>

#include "mtl.h"
#include "remap_dir.h"

// The first three follow the order of ShapeKind, with mesh after them; a new entry must keep these
// positions, as the shape block stores the kind as a number.
const char* const kShapeKindNames[4] = {"plane", "sphere", "box", "mesh"};

namespace {

// Points and sizes lie within a million units of the origin, as floats keep them exact enough.
constexpr double kFar = 1e6;
// Objects in one file are constructed in the order they are defined, so these constants and the
// classes below must stay above the blocks, which take their addresses.
const Point3 kOrigin(0, 0, 0);
const Point3 kUp(0, 1, 0);
const Point3 kCameraStart(0, 1, 5);
const Point3 kLightStart(4, 6, 5);
const Point3 kUnitSize(1, 1, 1);
const AColor kWhite(1, 1, 1, 1);
// Its alpha of 0 makes a pixel's alpha the share of samples that hit a shape: with 3 of 4 samples
// hitting, 0.75 + 0 × 0.25 = 0.75.
const AColor kDarkBlue(0.05f, 0.05f, 0.07f, 0.0f);
const AColor kDimBlue(0.08f, 0.08f, 0.1f, 1.0f);

// clang-format off
ElementClass settingsClass(
    ElementKind::Settings, "settings", Class_ID(0x5e7a0001, 0x0c1d2e01),
    {{kWidth, "the picture's width in pixels"},
     {kHeight, "the picture's height in pixels"},
     {kSamples, "samples per pixel, stratified; they cost time, not memory"},
     {kFrameStart, "the first frame that `host render` renders"},
     {kFrameEnd, "the last frame, inclusive; at least the first"},
     {kBackground,
      "the colour where no shape is hit; a pixel's alpha is its samples' share that hit a shape "
      "plus this alpha times the rest, so that with alpha 0 (as `[r, g, b]` gives) the shapes' "
      "mattes sum to the alpha"},
     {kAmbient, "light that reaches every surface from everywhere"}});
ElementClass cameraClass(
    ElementKind::Camera, "camera", Class_ID(0x5e7a0002, 0x0c1d2e02),
    {{kCameraPosition, "where the pinhole camera is"},
     {kCameraTarget, "the point it looks at; not its position"},
     {kCameraUp, "the direction that is up in the picture; not along the view"},
     {kCameraFov, "the vertical field of view, in degrees"}});
ElementClass lightClass(
    ElementKind::Light, "light", Class_ID(0x5e7a0003, 0x0c1d2e03),
    {{kLightPosition, "where the point light is"},
     {kLightColour, "its colour; times intensity, what a surface facing it receives"},
     {kLightIntensity, "its strength, at any distance (no fall-off)"},
     {kLightShadows, "whether shapes between it and a surface shadow that surface"}});
ElementClass shapeClass(
    ElementKind::Shape, "shape", Class_ID(0x5e7a0004, 0x0c1d2e04),
    {{kShapeKind, "the kind of surface"},
     {kShapeName, "its name in its CryptoObject matte (docs/mattes.md); shapes of one name share "
                   "a matte, and one without is named by its kind and place, e.g. `unnamed sphere 2`"},
     {kShapeCenter, "the centre of the plane, sphere or box"},
     {kShapeNormal, "plane: the direction it faces; any length but 0"},
     {kShapeSize, "plane: width along u, height along v; box: its size along x, y and z"},
     {kShapeRadius, "sphere: its radius"},
     {kShapeFile, "mesh: the model file (glTF or OBJ, docs/assets.md), relative to the scene's folder"},
     {kShapeTranslate, "mesh: where the model's origin goes (T of T·R·S)"},
     {kShapeRotate, "mesh: degrees about x, then y, then z (R = Rz·Ry·Rx)"},
     {kShapeScale, "mesh: its scale along x, y and z (S), applied first"}});
ElementClass glowClass(
    ElementKind::Glow, "glow", Class_ID(0x5e7a0005, 0x0c1d2e05),
    {{kGlowId, "the G-buffer id whose pixels glow"},
     {kGlowColour, "the glow's colour"},
     {kGlowSize, "its reach in pixels"},
     {kGlowIntensity, "its strength"}});
ElementClass colourCorrectClass(
    ElementKind::ColourCorrect, "colorCorrect", Class_ID(0x5e7a0006, 0x0c1d2e06),
    {{kCorrectId, "the G-buffer id whose pixels are corrected"},
     {kCorrectGain, "a gain for each channel"},
     {kCorrectSaturation, "0 grey, 1 unchanged, above 1 stronger"},
     {kCorrectBrightness, "added after the gain"}});


// In each of these blocks the 0 after P_AUTO_CONSTRUCT is the reference index the new block is put
// at, and must match index 0 in SceneElement::GetReference. The ranges judge each value alone: a
// frameStart of 50 with a frameEnd of 10 passes here and is refused by CheckScene.
ParamBlockDesc2 settingsBlock(
    0, "settings", 0, &settingsClass, P_AUTO_CONSTRUCT, 0,
    kWidth, "width", TYPE_INT, 0, 0, p_default, 320, p_range, 1, 8192, end,
    kHeight, "height", TYPE_INT, 0, 0, p_default, 240, p_range, 1, 8192, end,
    kSamples, "samples", TYPE_INT, 0, 0, p_default, 4, p_range, 1, 256, end,
    kFrameStart, "frameStart", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 100000, end,
    kFrameEnd, "frameEnd", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 100000, end,
    kBackground, "background", TYPE_RGBA, 0, 0, p_default, &kDarkBlue, p_range, 0.0, kFar, end,
    kAmbient, "ambient", TYPE_RGBA, 0, 0, p_default, &kDimBlue, p_range, 0.0, kFar, end,
    end);

// P_ANIMATABLE is what lets a value take keys. Scene::Update relies on which values have it:
// effects and plain shapes may be read on other threads while it runs, so giving the flag to one
// of their values would break that promise.
ParamBlockDesc2 cameraBlock(
    0, "camera", 0, &cameraClass, P_AUTO_CONSTRUCT, 0,
    kCameraPosition, "position", TYPE_POINT3, P_ANIMATABLE, 0,
        p_default, &kCameraStart, p_range, -kFar, kFar, end,
    kCameraTarget, "target", TYPE_POINT3, P_ANIMATABLE, 0,
        p_default, &kOrigin, p_range, -kFar, kFar, end,
    kCameraUp, "up", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kUp, p_range, -kFar, kFar, end,
    kCameraFov, "fov", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 40.0, p_range, 1.0, 170.0, end,
    end);

ParamBlockDesc2 lightBlock(
    0, "light", 0, &lightClass, P_AUTO_CONSTRUCT, 0,
    kLightPosition, "position", TYPE_POINT3, P_ANIMATABLE, 0,
        p_default, &kLightStart, p_range, -kFar, kFar, end,
    kLightColour, "color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite, p_range, 0.0, kFar, end,
    kLightIntensity, "intensity", TYPE_FLOAT, P_ANIMATABLE, 0,
        p_default, 1.0, p_range, 0.0, 1000.0, end,
    kLightShadows, "shadows", TYPE_BOOL, 0, 0, p_default, 1, end,
    end);

// The default kind, 1, is a sphere. The range of size starts at 1e-4, so a plane or box can't be
// flat in a dimension it uses, while scale may be zero or negative. A normal of (0, 0, 0) lies
// within its range, which is why CheckScene tests its length. Translate, rotate and scale alone
// take keys, as only meshes move.
ParamBlockDesc2 shapeBlock(
    0, "shape", 0, &shapeClass, P_AUTO_CONSTRUCT, 0,
    kShapeKind, "shape", TYPE_INT, 0, 0, p_default, 1, p_range, 0, kMeshShapeKind, end,
    kShapeName, "name", TYPE_STRING, 0, 0, p_default, "", end,
    kShapeCenter, "center", TYPE_POINT3, 0, 0, p_default, &kOrigin, p_range, -kFar, kFar, end,
    kShapeNormal, "normal", TYPE_POINT3, 0, 0, p_default, &kUp, p_range, -kFar, kFar, end,
    kShapeSize, "size", TYPE_POINT3, 0, 0, p_default, &kUnitSize, p_range, 1e-4, kFar, end,
    kShapeRadius, "radius", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 1e-4, kFar, end,
    kShapeFile, "file", TYPE_STRING, P_FILENAME, 0, p_default, "", end,
    kShapeTranslate, "translate", TYPE_POINT3, P_ANIMATABLE, 0,
        p_default, &kOrigin, p_range, -kFar, kFar, end,
    kShapeRotate, "rotate", TYPE_POINT3, P_ANIMATABLE, 0,
        p_default, &kOrigin, p_range, -kFar, kFar, end,
    kShapeScale, "scale", TYPE_POINT3, P_ANIMATABLE, 0,
        p_default, &kUnitSize, p_range, -kFar, kFar, end,
    end);

// The ids start at 1, so an effect can't be set to select the pixels of id 0.
ParamBlockDesc2 glowBlock(
    0, "glow", 0, &glowClass, P_AUTO_CONSTRUCT, 0,
    kGlowId, "id", TYPE_INT, 0, 0, p_default, 1, p_range, 1, 255, end,
    kGlowColour, "color", TYPE_RGBA, 0, 0, p_default, &kWhite, p_range, 0.0, kFar, end,
    kGlowSize, "size", TYPE_FLOAT, 0, 0, p_default, 8.0, p_range, 0.0, 256.0, end,
    kGlowIntensity, "intensity", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 100.0, end,
    end);

// The defaults change nothing: a gain of 1, a saturation of 1 and a brightness of 0 leave a
// channel of 0.4 at 0.4. A new effect thus shows only once a value is set.
ParamBlockDesc2 colourCorrectBlock(
    0, "colorCorrect", 0, &colourCorrectClass, P_AUTO_CONSTRUCT, 0,
    kCorrectId, "id", TYPE_INT, 0, 0, p_default, 1, p_range, 1, 255, end,
    kCorrectGain, "gain", TYPE_RGBA, 0, 0, p_default, &kWhite, p_range, 0.0, kFar, end,
    kCorrectSaturation, "saturation", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 10.0, end,
    kCorrectBrightness, "brightness", TYPE_FLOAT, 0, 0,
        p_default, 0.0, p_range, -1.0, 1.0, end,
    end);
// clang-format on

}  // namespace

ElementClass::ElementClass(ElementKind kind, const char* name, Class_ID id,
                           std::vector<Meaning> meanings)
    : kind_(kind), name_(name), id_(id), meanings_(std::move(meanings)) {}

// The host's generic way to create an object ends in the same Make as the scene's own, so an
// element from either has its block. The flag is ignored, and the result is null when Make fails.
void* ElementClass::Create(BOOL) { return SceneElement::Make(kind_); }

// Null when the class lists no text for id, so a parameter added to a block needs an entry in its
// class's list too.
const char* ElementClass::MeaningOf(ParamID id) const {
  for (const Meaning& m : meanings_)
    if (m.id == id) return m.text;
  return nullptr;
}

const std::vector<ElementClass*>& ElementClasses() {
  // The order must be that of ElementKind's values, since ClassOf uses the kind as an index
  // without checking it. A new kind needs its class here at the matching place.
  static const std::vector<ElementClass*> classes = {
      &settingsClass, &cameraClass, &lightClass, &shapeClass, &glowClass, &colourCorrectClass};
  return classes;
}

ElementClass& ClassOf(ElementKind kind) { return *ElementClasses()[static_cast<int>(kind)]; }

// Null for an id that belongs to none of the element classes. The ids must differ, as the first
// match wins.
ElementClass* FindElementClass(const Class_ID& id) {
  for (ElementClass* cls : ElementClasses())
    if (cls->ClassID() == id) return cls;
  return nullptr;
}

// Leaves the element without a block: Make then has one built, while Clone puts in a copy of the
// original's.
SceneElement::SceneElement(ElementClass& cls) : class_(cls) {}

// The references must be dropped here rather than in a base destructor: letting go of them goes
// through this class's virtual methods, which no longer apply once this destructor has ended.
SceneElement::~SceneElement() { DeleteAllRefsFromMe(); }

SceneElement* SceneElement::Make(ElementKind kind) {
  auto* element = new (std::nothrow) SceneElement(ClassOf(kind));
  if (!element) return nullptr;
  element->class_.MakeAutoParamBlocks(element);
  // An element without its block has no values to read, so it is deleted rather than returned;
  // callers see one failure, null, whichever allocation failed.
  if (!element->block_) {
    element->DeleteThis();
    return nullptr;
  }
  return element;
}

// Index 1 exists for shapes alone; for other kinds it gives null, as does an index out of range.
RefTargetHandle SceneElement::GetReference(int i) {
  if (i == 0) return block_;
  return i == 1 && Kind() == ElementKind::Shape ? material_ : nullptr;
}

// Only stores the pointer, as the graph calls it while making or breaking a link. Calling it
// directly would leave the graph unaware of the link; use ReplaceReference, as SetMaterial does.
void SceneElement::SetReference(int i, RefTargetHandle target) {
  if (i == 0) block_ = static_cast<IParamBlock2*>(target);
  if (i == 1 && Kind() == ElementKind::Shape) material_ = static_cast<Mtl*>(target);
}

bool SceneElement::SetMaterial(Mtl* material) {
  // The kind is tested first, so that for an element that is no shape the graph isn't touched.
  if (Kind() != ElementKind::Shape || ReplaceReference(1, material) != REF_SUCCEED) return false;
  // Tells those that hold the shape, such as the scene's root, that it changed, so that the next
  // Scene::Update can take up the new material.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return true;
}

SClass_ID SceneElement::ReferenceClass(int i) const {
  return i == 0 ? PARAMETER_BLOCK2_CLASS_ID : MATERIAL_CLASS_ID;
}

Animatable* SceneElement::SubAnim(int i) { return i == 0 ? block_ : nullptr; }

IParamBlock2* SceneElement::GetParamBlockByID(BlockID id) {
  return block_ && block_->ID() == id ? block_ : nullptr;
}

// Copies the block, and a shape's material, through remap and links the copies to a new element of
// the same class. The new element starts without a block, so none is built only to be replaced.
RefTargetHandle SceneElement::Clone(RemapDir& remap) {
  auto* copy = new (std::nothrow) SceneElement(class_);
  if (!copy) return nullptr;
  for (int i = 0; i < NumRefs(); ++i) {
    RefTargetHandle original = GetReference(i);
    RefTargetHandle cloned = remap.CloneRef(original);
    // A null copy is a failure only if there was something to copy: a shape without a material has
    // a null reference 1 and still clones.
    if ((original && !cloned) || copy->ReplaceReference(i, cloned) != REF_SUCCEED) {
      // Deleting the half-made copy also lets go of the references it already took, through its
      // destructor.
      copy->DeleteThis();
      return nullptr;
    }
  }
  return copy;
}

bool IsModelFileParam(const ParamBlockDesc2* desc, ParamID id) {
  // The descriptor is compared as well as the id, since parameter ids have meaning only within
  // their own block.
  return desc == &shapeBlock && id == kShapeFile;
}
