// The scene's values in a binary file of format version 1, written before they were elements
// (binary_format.h): plain int32, float and text values in a fixed order, in the chunks of
// settings, lights, shapes and effects. Each value is set through its element's block, which
// refuses what lies outside its range; the fault names the value and the byte where it began.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "binary_values.h"
#include "param_id.h"
#include "scene_element.h"

class IParamBlock2;
class Mtl;
struct Scene;

class Version1Values {
 public:
  // `material` gives the scene's material at an object index of the file, or ends the load.
  // Each element made is entered in *offsets with the byte where its values begin.
  Version1Values(ChunkReader& in, Scene* scene, std::map<const SceneElement*, size_t>* offsets,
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
  std::map<const SceneElement*, size_t>* offsets_;
  std::function<Mtl*(int32_t)> material_;
};
