// SceneElement: one of a scene's own objects (its settings, its camera, a light, a shape or an
// effect) as a target of the reference graph, held by the scene's root as textures and materials
// are. Its values are one parameter block, its reference 0, laid out by its class's
// ParamBlockDesc2 (scene_element.cpp): that description is the one place that gives each value
// its name, type, default and range, and ElementClass::Meaning says what it means. Both scene
// formats, the binary writer, `host info` and the docs read it; the renderer reads the plain
// values that Scene::Update caches from it.
//
// A shape also holds its material, or none, as reference 1. The camera's and the lights' values
// are animatable; the others are not.
#pragma once

#include <string>
#include <vector>

#include "class_desc2.h"
#include "param_block.h"
#include "reference.h"

class Mtl;

// The host's own super class for scene elements: no module makes one.
constexpr SClass_ID SCENE_ELEMENT_CLASS_ID = 0x0D80;

enum class ElementKind { Settings, Camera, Light, Shape, Glow, ColourCorrect };

// The parameters of each kind, by ParamID.
enum SettingsParam { kWidth, kHeight, kSamples, kFrameStart, kFrameEnd, kBackground, kAmbient };
enum CameraParam { kCameraPosition, kCameraTarget, kCameraUp, kCameraFov };
enum LightParam { kLightPosition, kLightColour, kLightIntensity, kLightShadows };
enum ShapeParam {
  kShapeKind, kShapeName, kShapeCenter, kShapeNormal, kShapeSize, kShapeRadius,
  kShapeFile, kShapeTranslate, kShapeRotate, kShapeScale,  // a mesh's
};
enum GlowParam { kGlowId, kGlowColour, kGlowSize, kGlowIntensity };
enum ColourCorrectParam { kCorrectId, kCorrectGain, kCorrectSaturation, kCorrectBrightness };

// The values of kShapeKind, in the order of ShapeKind and then the mesh: the words scene files
// use for them. A mesh places a model file's meshes; the scene's `meshObjects` hold them, not
// its `shapes`.
extern const char* const kShapeKindNames[4];
constexpr int kMeshShapeKind = 3;

// Whether parameter `id` of blocks of `desc` names a model file (a mesh's `file`), which is
// stored as pictures' paths are but checked by the model reader, not as a picture.
bool IsModelFileParam(const ParamBlockDesc2* desc, ParamID id);

class ElementClass : public ClassDesc2 {
 public:
  struct Meaning {
    int id;  // a ParamID
    const char* text;
  };

  ElementClass(ElementKind kind, const char* name, Class_ID id, std::vector<Meaning> meanings);

  int IsPublic() override { return FALSE; }
  void* Create(BOOL loading = FALSE) override;  // null when memory runs out
  const char* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return SCENE_ELEMENT_CLASS_ID; }
  Class_ID ClassID() override { return id_; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return name_; }

  ElementKind Kind() const { return kind_; }
  ParamBlockDesc2* Description() { return GetParamBlockDesc(0); }
  // What the parameter means, for the docs and `host info`; null for an unknown id.
  const char* MeaningOf(ParamID id) const;

 private:
  ElementKind kind_;
  const char* name_;
  Class_ID id_;
  std::vector<Meaning> meanings_;
};

// The class of each kind, and of every kind in the order of ElementKind.
ElementClass& ClassOf(ElementKind kind);
const std::vector<ElementClass*>& ElementClasses();
// The element class with Class_ID `id`, or null.
ElementClass* FindElementClass(const Class_ID& id);

class SceneElement : public ReferenceTarget {
 public:
  explicit SceneElement(ElementClass& cls);
  ~SceneElement() override;

  // A new element of `kind` at its defaults; null when memory runs out.
  static SceneElement* Make(ElementKind kind);

  ElementKind Kind() const { return class_.Kind(); }
  ElementClass& Class() const { return class_; }
  IParamBlock2* Block() const { return block_; }
  Mtl* Material() const { return material_; }  // a shape's; null for the rest
  // Holds `material` (or none) as a shape's reference 1 and tells the element's dependents, as
  // a change of its block does; false when the graph refuses it or this is no shape.
  bool SetMaterial(Mtl* material);

  void DeleteThis() override { delete this; }
  void GetClassName(CStr& name) override { name = class_.ClassName(); }
  Class_ID ClassID() override { return class_.ClassID(); }
  SClass_ID SuperClassID() override { return SCENE_ELEMENT_CLASS_ID; }

  int NumRefs() override { return Kind() == ElementKind::Shape ? 2 : 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  // The super class that reference i takes.
  SClass_ID ReferenceClass(int i) const;

  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  RefTargetHandle Clone(RemapDir& remap) override;

 private:
  ElementClass& class_;
  IParamBlock2* block_ = nullptr;
  Mtl* material_ = nullptr;
};
