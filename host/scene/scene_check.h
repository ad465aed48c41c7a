// The one check of a loaded scene, run by both scene readers after they have read everything,
// before anything is rendered or written. The blocks have refused every value outside its
// range as it was set or loaded; what is left is what no single value shows: frames in order,
// a camera that looks somewhere at every frame and normals of some length. Whether a frame fits
// in memory depends on how it is rendered (its mattes, the frames in flight, a contact sheet):
// the render command checks that (frame_memory.h). It also leaves the scene's cached values at
// its first frame.
#pragma once

#include <string>
#include <vector>

#include "param_id.h"

class SceneElement;
struct Scene;

// What the check found and the place of its culprit, for a reader to find in its file: the
// element, the values that make the fault (the one the message names first; a camera on its
// target is its target and its position), and the frame it shows at (kEveryFrame when the values
// are not keyed).
struct SceneCheckFault {
  static constexpr int kEveryFrame = -1;
  const SceneElement* element = nullptr;
  std::vector<ParamID> params;
  int frame = kEveryFrame;
  std::string what;  // names the element and the value: "camera: target (0, 0, 1) is ..."
};

// False with *fault set when the scene is wrong.
[[nodiscard]] bool CheckScene(Scene& scene, SceneCheckFault* fault);
