// The bytes a shape costs, for scenes of 10,000 shapes, measured side by side in one run:
// - as plain values only (a SceneShape in a vector, what a scene held of a shape before its
//   shapes were elements of the reference graph, and what the renderer still reads);
// - as a scene element: the element, its parameter block, their records in the reference graph,
//   the root's reference, and the plain values that Update caches from it.
// Bytes are the heap's, counted by walking every heap of the process before and after, so that
// what the SDK's DLLs allocate is counted too. A control measures 10,000 blocks of 64 bytes, to
// show what the walk counts for a known size.
//
// Also the time Update takes once a frame for 10,000 shapes, with nothing changed and after a
// change of one shape (which caches them all again), against copying 10,000 SceneShapes (the
// least a cache of them can cost), best of several rounds each.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "param_block.h"
#include "scene.h"
#include "scene_element.h"

namespace {

constexpr int kShapes = 10000;
constexpr int kElementTarget = 256;  // heap bytes a scene element may cost

// The bytes of every block in use in every heap of the process, with their overhead.
double HeapBytes() {
  HANDLE heaps[64];
  DWORD count = GetProcessHeaps(64, heaps);
  double bytes = 0;
  for (DWORD h = 0; h < count && h < 64; ++h) {
    if (!HeapLock(heaps[h])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[h], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData + entry.cbOverhead;
    HeapUnlock(heaps[h]);
  }
  return bytes;
}

std::string ShapeName(int i) { return "shape " + std::to_string(i); }

double Control() {
  double before = HeapBytes();
  std::vector<char*> blocks(kShapes);
  double withVector = HeapBytes();
  for (char*& b : blocks) b = new char[64];
  double after = HeapBytes();
  for (char* b : blocks) delete[] b;
  (void)before;
  return (after - withVector) / kShapes;
}

double PlainValues() {
  double before = HeapBytes();
  std::vector<SceneShape> shapes;
  for (int i = 0; i < kShapes; ++i) {
    SceneShape o;
    o.name = ShapeName(i);
    o.center = Point3(float(i), 0, 0);
    shapes.push_back(o);
  }
  shapes.shrink_to_fit();
  return (HeapBytes() - before) / kShapes;
}

// The best of `rounds` timings of `work`, in seconds.
template <typename Work>
double Best(int rounds, Work work) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    double start = Seconds();
    work();
    best = std::min(best, Seconds() - start);
  }
  return best;
}

void FillShapes(Scene* scene) {
  for (int i = 0; i < kShapes; ++i) {
    SceneElement* shape = scene->NewElement(ElementKind::Shape);
    if (!shape) return;
    shape->Block()->SetValue(kShapeName, 0, CStr(ShapeName(i).c_str()));
    shape->Block()->SetValue(kShapeCenter, 0, Point3(float(i), 0, 0));
  }
}

double Elements() {
  Scene* scene = new Scene;
  double before = HeapBytes();
  FillShapes(scene);
  if (scene->ShapeElements().size() != kShapes) return -1;
  scene->Update(0);
  double bytes = (HeapBytes() - before) / kShapes;
  delete scene;
  return bytes;
}

}  // namespace

int main() {
  double control = Control();
  double plain = PlainValues();
  double elements = Elements();
  std::printf("scene memory, %d shapes (heap bytes a shape, overhead included):\n", kShapes);
  std::printf("  control, a 64-byte block:             %8.1f\n", control);
  std::printf("  plain values (SceneShape, %3d bytes): %8.1f\n",
              static_cast<int>(sizeof(SceneShape)), plain);
  std::printf("  scene element with block and cache:   %8.1f (target <= %d): %s\n", elements,
              kElementTarget, elements <= kElementTarget ? "met" : "MISSED");
  std::printf("  element / plain: %.2f; 10,000 shapes take %.2f MB as elements\n", elements / plain,
              elements * kShapes / (1024 * 1024));

  Scene scene;
  FillShapes(&scene);
  scene.Update(0);
  std::vector<SceneShape> plainCopy;
  double copy = Best(20, [&] { plainCopy = scene.shapes; });
  double unchanged = Best(20, [&] { scene.Update(FrameTime(1)); });
  IParamBlock2* first = scene.ShapeElements()[0]->Block();
  float radius = 1.0f;
  double changed = Best(20, [&] {
    first->SetValue(kShapeRadius, 0, radius += 0.125f);
    scene.Update(FrameTime(1));
  });
  std::printf("  Update of %d shapes, nothing changed: %.3f ms; one shape changed: %.2f ms\n",
              kShapes, unchanged * 1e3, changed * 1e3);
  std::printf("  a copy of their plain values: %.2f ms; changed Update / copy: %.1f\n", copy * 1e3,
              changed / copy);
  return elements > 0 ? 0 : 1;
}
