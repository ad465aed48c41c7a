// The objects of a scene's reference graph: every target reachable from the
// scene's root, each once, in the order first met, breadth first (so that long
// chains of references need no deep recursion). Saving numbers objects this way.
#pragma once

#include <map>
#include <vector>

class ReferenceTarget;
struct Scene;

struct SceneObjects {
  std::vector<ReferenceTarget*> objects;
  std::map<ReferenceTarget*, int> index;

  int IndexOf(ReferenceTarget* target) const;  // -1 for null or a target not in the graph
};

SceneObjects CollectSceneObjects(Scene& scene);
