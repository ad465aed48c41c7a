/*
 * Checks a loaded scene for mistakes that span several values: first the frame range, then the
 * camera at its frames, then the shapes' normals. The range comes first because it bounds the
 * camera's loop. Each step points *culprit at its element before testing it, so an early return
 * leaves the right one there.
 */
#include "scene_check.h"

#include <cstdio>

#include "param_block.h"
#include "scene.h"
#include "scene_element.h"

namespace {

std::string PointText(const Point3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

// Whether the camera's values are keyed, so that each frame must be looked at.
bool Animated(IParamBlock2* block) {
  for (ParamID id : {kCameraPosition, kCameraTarget, kCameraUp})
    if (block->NumKeys(id) > 0) return true;
  return false;
}

std::string CameraProblem(IParamBlock2* camera, int frame) {
  TimeValue t = FrameTime(frame);
  Point3 position = camera->GetPoint3(kCameraPosition, t);
  Point3 target = camera->GetPoint3(kCameraTarget, t);
  Point3 up = camera->GetPoint3(kCameraUp, t);
  std::string at = " at frame " + std::to_string(frame);
  Point3 forward = target - position;
  if (forward.Length() == 0.0f)
    return "camera: target " + PointText(target) + " is its position" + at +
           ": the camera looks at nothing";
  // A zero product also catches an up of no length. A camera at (0, 5, 0) with its target at the
  // origin has forward (0, -5, 0), which lies along the default up (0, 1, 0).
  if (CrossProd(forward, up).Length() == 0.0f)
    return "camera: up " + PointText(up) + " lies along the direction it looks " +
           PointText(forward) + at;
  return "";
}

}  // namespace

bool CheckScene(Scene& scene, std::string* error, const SceneElement** culprit) {
  const SceneElement* ignoredCulprit = nullptr;
  if (!culprit) culprit = &ignoredCulprit;
  *culprit = scene.SettingsElement();
  Interval ignored = FOREVER;
  // The frame range is read from the cache, so that must be filled first; time 0 serves because
  // the settings are not animatable.
  scene.CacheElements(0, ignored);
  if (scene.frameEnd < scene.frameStart)
    return *error = "settings: frameEnd " + std::to_string(scene.frameEnd) +
                    " comes before frameStart " + std::to_string(scene.frameStart),
           false;
  std::string why;

  *culprit = scene.CameraElement();
  IParamBlock2* camera = scene.CameraElement()->Block();
  // Without keys every frame gives the same three points, so the first frame stands for all.
  int last = Animated(camera) ? scene.frameEnd : scene.frameStart;
  for (int frame = scene.frameStart; frame <= last; ++frame) {
    why = CameraProblem(camera, frame);
    if (!why.empty()) return *error = why, false;
  }

  const std::vector<SceneElement*>& shapes = scene.ShapeElements();
  for (size_t i = 0; i < shapes.size(); ++i) {
    *culprit = shapes[i];
    IParamBlock2* b = shapes[i]->Block();
    if (b->GetPoint3(kShapeNormal).Length() == 0.0f)
      return *error = "shape " + std::to_string(i) + ": normal (0, 0, 0) has no length", false;
  }
  *culprit = nullptr;
  scene.CacheElements(FrameTime(scene.frameStart), ignored);
  return true;
}
