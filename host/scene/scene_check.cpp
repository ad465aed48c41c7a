/*
 * Looks for the first fault in a scene's values taken together: settings first, then the camera,
 * then the shapes. CheckScene caches the elements once to learn the frame range, then reads the
 * camera and the normals straight from their parameter blocks, so the cached values need not
 * follow each frame it tries. A fault ends the check at once; a scene that passes is cached again
 * at its first frame.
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
  // The field of view is left out because CameraFault doesn't read it: keys on it alone can't make
  // a fault.
  for (ParamID id : {kCameraPosition, kCameraTarget, kCameraUp})
    if (block->NumKeys(id) > 0) return true;
  return false;
}

// The camera's fault at `frame`, if it has one.
bool CameraFault(IParamBlock2* camera, int frame, bool animated, SceneCheckFault* fault) {
  TimeValue t = FrameTime(frame);
  Point3 position = camera->GetPoint3(kCameraPosition, t);
  Point3 target = camera->GetPoint3(kCameraTarget, t);
  Point3 up = camera->GetPoint3(kCameraUp, t);
  std::string at = " at frame " + std::to_string(frame);
  Point3 forward = target - position;
  fault->frame = animated ? frame : SceneCheckFault::kEveryFrame;
  // This test must come first: a forward of no length also gives a zero cross product, and the
  // fault would then be blamed on up.
  if (forward.Length() == 0.0f) {
    fault->params = {kCameraTarget, kCameraPosition};
    fault->what = "camera: target " + PointText(target) + " is its position" + at +
                  ": the camera looks at nothing";
    return true;
  }
  // Also catches an up of (0, 0, 0). Looking from (0, 5, 0) at the origin, forward is (0, -5, 0);
  // its cross product with up (0, 1, 0) is zero, so the picture has no upright direction.
  if (CrossProd(forward, up).Length() == 0.0f) {
    fault->params = {kCameraUp, kCameraTarget, kCameraPosition};
    fault->what = "camera: up " + PointText(up) + " lies along the direction it looks " +
                  PointText(forward) + at;
    return true;
  }
  return false;
}

}  // namespace

bool CheckScene(Scene& scene, SceneCheckFault* fault) {
  Interval ignored = FOREVER;
  scene.CacheElements(0, ignored);
  if (scene.frameEnd < scene.frameStart) {
    *fault = SceneCheckFault{scene.SettingsElement(), {kFrameEnd, kFrameStart},
                             SceneCheckFault::kEveryFrame,
                             "settings: frameEnd " + std::to_string(scene.frameEnd) +
                                 " comes before frameStart " + std::to_string(scene.frameStart)};
    return false;
  }

  IParamBlock2* camera = scene.CameraElement()->Block();
  bool animated = Animated(camera);
  // Without keys the camera is the same at each frame, so one look is enough: frames 0 to 99 take
  // 100 looks when keyed, otherwise one.
  int last = animated ? scene.frameEnd : scene.frameStart;
  // Written even when the scene passes, so *fault means something only after a false result.
  fault->element = scene.CameraElement();
  for (int frame = scene.frameStart; frame <= last; ++frame)
    if (CameraFault(camera, frame, animated, fault)) return false;

  const std::vector<SceneElement*>& shapes = scene.ShapeElements();
  for (size_t i = 0; i < shapes.size(); ++i) {
    IParamBlock2* b = shapes[i]->Block();
    if (b->GetPoint3(kShapeNormal).Length() == 0.0f) {
      *fault = SceneCheckFault{shapes[i], {kShapeNormal}, SceneCheckFault::kEveryFrame,
                               "shape " + std::to_string(i) + ": normal (0, 0, 0) has no length"};
      return false;
    }
  }
  scene.CacheElements(FrameTime(scene.frameStart), ignored);
  return true;
}
