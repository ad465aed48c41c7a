// The scene's values in a binary file of format version 1, written before they were elements
// (binary_format.h): plain int32, float and text values in a fixed order, in the chunks of
// settings, lights, shapes and effects. Each value is set through its element's block, which
// refuses what lies outside its range; the fault names the value and the byte where it began.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "binary_values.h"
#include "param_id.h"
#include "scene_element.h"

class IParamBlock2;
class Mtl;
struct Scene;

// Where an element's values begin in a file, for the scene's check to point at: the byte and the
// chunk that holds them, a top-level chunk of version 1 or the element's object.
struct ElementPlace {
  size_t offset;
  uint16_t chunk;
  int object;  // -1 in version 1
};
// Each element's place, the last one given for an element the one that counts. Looked for only
// when the scene's check finds a fault, so that a file of millions of elements keeps them in one
// array rather than a node each.
class ElementPlaces {
 public:
  void Set(const SceneElement* element, const ElementPlace& place) {
    places_.push_back({element, place});
  }
  // Null when none was given.
  const ElementPlace* Find(const SceneElement* element) const {
    for (auto at = places_.rbegin(); at != places_.rend(); ++at)
      if (at->first == element) return &at->second;
    return nullptr;
  }

 private:
  std::vector<std::pair<const SceneElement*, ElementPlace>> places_;
};

class Version1Values {
 public:
  // `material` gives the scene's material at an object index of the file, or ends the load.
  // Each element made is entered in *places with where its values begin.
  Version1Values(ChunkReader& in, Scene* scene, ElementPlaces* places,
                 std::function<Mtl*(int32_t index)> material);

  // True for the chunks that hold version 1's values.
  static bool Holds(uint16_t chunk);
  void Read(uint16_t chunk);

 private:
  void Refused(IParamBlock2* block, size_t at);
  void SetInt(IParamBlock2* block, ParamID id);
  void SetFloat(IParamBlock2* block, ParamID id);
  void SetPoint(IParamBlock2* block, ParamID id);
  void SetColour(IParamBlock2* block, ParamID id);
  SceneElement* NewElement(ElementKind kind);

  void ReadSettings();
  void ReadLights();
  void ReadShapes();
  void ReadEffects();

  ChunkReader& in_;
  BinaryValues values_;
  Scene* scene_;
  ElementPlaces* places_;
  std::function<Mtl*(int32_t)> material_;
};
