// The one check of a loaded scene, run by both scene readers after they have read everything,
// before anything is rendered or written. The blocks have refused every value outside its
// range as it was set or loaded; what is left is what no single value shows: frames in order,
// a camera that looks somewhere at every frame and normals of some length. Whether a frame fits
// in memory depends on how it is rendered (its mattes, the frames in flight, a contact sheet):
// the render command checks that (frame_memory.h). It also leaves the scene's cached values at
// its first frame.
#pragma once

#include <string>

class SceneElement;
struct Scene;

// False with *error saying what is wrong, naming the element and the value, and *culprit (when
// not null) the element, so that a reader can say where in its file that element lies.
bool CheckScene(Scene& scene, std::string* error, const SceneElement** culprit = nullptr);
