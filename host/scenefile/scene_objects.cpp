/*
 * Numbers the targets reachable from a scene's root, the growing object list serving as its own
 * queue while the index map turns away repeats, so cycles end.
 */
#include "scene_objects.h"

#include "scene.h"

int SceneObjects::IndexOf(ReferenceTarget* target) const {
  auto found = index.find(target);
  return found == index.end() ? -1 : found->second;
}

SceneObjects CollectSceneObjects(Scene& scene) {
  SceneObjects table;
  auto add = [&table](ReferenceTarget* target) {
    if (!target || table.index.count(target)) return;
    table.index[target] = static_cast<int>(table.objects.size());
    table.objects.push_back(target);
  };
  SceneRoot& root = scene.Root();
  for (int i = 0; i < root.NumRefs(); ++i) add(root.GetReference(i));
  // The size is read anew each round, since add appends meanwhile.
  for (size_t next = 0; next < table.objects.size(); ++next) {
    ReferenceTarget* maker = table.objects[next];
    for (int i = 0; i < maker->NumRefs(); ++i) add(maker->GetReference(i));
  }
  return table;
}
