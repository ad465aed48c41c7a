// Triangle meshes against their own size: on one thread, camera rays against a welded closed
// mesh of 1,000,000 triangles and against one of 10,000 that fills the same part of the picture
// (the same torus, finer), the hierarchy's build time per million triangles with the peak of
// the heap while it builds, and the bytes a triangle costs resident: positions, normals, UVs,
// indices and hierarchy. The variants take turns in every round and each keeps its fastest.
//
// It also writes the large mesh and its rays, with what it found and its own rays a second, to
// mesh_rays.bin, which a native program measures with Embree on the same rays (bench/
// embree_rays.cpp, run by ./run bench after this one).
//
// bench_mesh [--rounds N] [--rays FILE]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "camera_rays.h"
#include "mesh_hierarchy.h"
#include "scene.h"
#include "shape_index.h"

namespace {

// The heap as this program sees it, for the peak while a hierarchy builds: every block carries
// its size in front of it.
std::atomic<size_t> liveBytes{0}, peakBytes{0};

void* Allocate(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  size_t live = liveBytes += n;
  size_t peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}

void Free(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - 16;
  liveBytes -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

// Blocks of a larger alignment (the hierarchy's node pairs) come from the runtime's aligned
// allocation, counted the same way.
void* operator new(size_t n, std::align_val_t a) {
  size_t align = std::max(sizeof(void*), size_t(a));
  char* block = static_cast<char*>(Allocate(n + align + sizeof(void*)));
  char* p = block + sizeof(void*);
  p += (align - reinterpret_cast<uintptr_t>(p) % align) % align;
  reinterpret_cast<void**>(p)[-1] = block;
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept {
  if (p) Free(reinterpret_cast<void**>(p)[-1]);
}
void operator delete(void* p, size_t, std::align_val_t a) noexcept { operator delete(p, a); }
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kWidth = 640, kHeight = 480;

// A torus of `around` x `tube` quads, each two triangles, every vertex shared by the six
// triangles round it: closed and welded, with half a vertex a triangle.
TriangleMesh Torus(int around, int tube) {
  TriangleMesh mesh;
  const float major = 1.0f, minor = 0.4f;
  size_t vertices = size_t(around) * tube;
  mesh.positions.reserve(vertices);
  mesh.normals.reserve(vertices);
  mesh.uvs.reserve(2 * vertices);
  for (int i = 0; i < around; ++i) {
    float theta = 2 * kPi * i / around;
    for (int j = 0; j < tube; ++j) {
      float phi = 2 * kPi * j / tube;
      Point3 n(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
      Point3 centre(major * std::cos(theta), 0, major * std::sin(theta));
      mesh.positions.push_back(centre + n * minor);
      mesh.normals.push_back(n);
      mesh.uvs.push_back(float(i) / around);
      mesh.uvs.push_back(float(j) / tube);
    }
  }
  mesh.indices.reserve(6 * vertices);
  auto at = [&](int i, int j) { return uint32_t((i % around) * tube + (j % tube)); };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
    }
  return mesh;
}

std::vector<Ray> CameraRaysOf() {
  Camera camera = DefaultCamera();
  camera.position = Point3(0, 2.2f, 2.4f);
  camera.target = Point3(0, 0, 0);
  camera.fov = 45;
  CameraRays rays(camera, kWidth, kHeight);
  std::vector<Ray> all;
  all.reserve(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) all.push_back(rays.Through(x + 0.5f, y + 0.5f));
  return all;
}

struct Traced {
  double seconds = 1e30;
  std::vector<float> t;  // each ray's nearest distance, -1 for none
};

void Trace(const ShapeIndex& index, const std::vector<Ray>& rays, Traced* traced) {
  std::vector<float> t(rays.size());
  double start = Seconds();
  for (size_t i = 0; i < rays.size(); ++i) {
    Hit hit;
    t[i] = index.Nearest(rays[i], 1e30f, &hit) ? hit.t : -1.0f;
  }
  double seconds = Seconds() - start;
  if (seconds < traced->seconds) traced->seconds = seconds;
  traced->t.swap(t);
}

bool WriteRays(const char* path, const TriangleMesh& mesh, const std::vector<Ray>& rays,
               const Traced& ours) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  uint32_t header[4] = {0x4d524159u, uint32_t(mesh.positions.size()),
                        uint32_t(mesh.TriangleCount()), uint32_t(rays.size())};
  double raysPerSecond = rays.size() / ours.seconds;
  bool ok = std::fwrite(header, sizeof header, 1, f) == 1 &&
            std::fwrite(&raysPerSecond, sizeof raysPerSecond, 1, f) == 1 &&
            std::fwrite(mesh.positions.data(), sizeof(Point3), mesh.positions.size(), f) ==
                mesh.positions.size() &&
            std::fwrite(mesh.indices.data(), 4, mesh.indices.size(), f) == mesh.indices.size() &&
            std::fwrite(rays.data(), sizeof(Ray), rays.size(), f) == rays.size() &&
            std::fwrite(ours.t.data(), 4, ours.t.size(), f) == ours.t.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string raysFile = "mesh_rays.bin";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (a == "--rays" && i + 1 < argc) raysFile = argv[++i];
  }
  static_assert(sizeof(Ray) == 24, "the rays file holds origin and direction, 6 floats a ray");

  TriangleMesh large = Torus(1000, 500), small = Torus(100, 50);
  std::printf("meshes: a torus of %zu triangles (%zu vertices) and one of %zu (%zu)\n",
              large.TriangleCount(), large.positions.size(), small.TriangleCount(),
              small.positions.size());

  // The build, timed and its peak taken over what the mesh holds already.
  double build = 1e30;
  size_t buildPeak = 0;
  for (int r = 0; r < rounds; ++r) {
    size_t before = liveBytes.load();
    peakBytes = before;
    double start = Seconds();
    MeshHierarchy h(large);
    build = std::min(build, Seconds() - start);
    buildPeak = std::max(buildPeak, peakBytes.load() - before);
  }
  MeshHierarchy largeHierarchy(large), smallHierarchy(small);
  double triangles = double(large.TriangleCount());
  double arrays = double(MeshArrayBytes(large)) / triangles;
  double hierarchy = double(largeHierarchy.Bytes()) / triangles;
  double perTriangle = arrays + hierarchy;
  std::printf(
      "build: %.2f s a million triangles (binned SAH, one thread); heap peak while "
      "building %.1f bytes a triangle above the mesh\n",
      build / (triangles / 1e6), buildPeak / triangles);
  std::printf(
      "resident: %.1f bytes a triangle (arrays %.1f: positions, normals, UVs, indices; "
      "hierarchy %.1f: %zu nodes, %.2f triangles a leaf on average) - target 48: %s\n",
      perTriangle, arrays, hierarchy, largeHierarchy.NodeCount(),
      triangles / ((largeHierarchy.NodeCount() + 1) / 2.0), perTriangle <= 48 ? "met" : "NOT met");

  ShapeIndex largeIndex({}, {{&largeHierarchy, AffineTransform()}});
  ShapeIndex smallIndex({}, {{&smallHierarchy, AffineTransform()}});
  std::vector<Ray> rays = CameraRaysOf();
  Traced largeTraced, smallTraced;
  for (int r = 0; r < rounds; ++r) {
    Trace(smallIndex, rays, &smallTraced);
    Trace(largeIndex, rays, &largeTraced);
  }
  size_t hits = 0, both = 0;
  for (size_t i = 0; i < rays.size(); ++i) {
    hits += largeTraced.t[i] >= 0;
    both += largeTraced.t[i] >= 0 && smallTraced.t[i] >= 0;
  }
  double ratio = largeTraced.seconds / smallTraced.seconds;
  std::printf(
      "camera rays, one thread, %dx%d (%zu of them meet the large torus, %zu both): "
      "10,000 triangles %.2f Mrays/s, 1,000,000 %.2f Mrays/s; time ratio %.2f - target "
      "at most 2: %s\n",
      kWidth, kHeight, hits, both, rays.size() / smallTraced.seconds / 1e6,
      rays.size() / largeTraced.seconds / 1e6, ratio, ratio <= 2 ? "met" : "NOT met");
  if (!WriteRays(raysFile.c_str(), large, rays, largeTraced)) {
    std::fprintf(stderr, "bench_mesh: could not write %s\n", raysFile.c_str());
    return 1;
  }
  std::printf("rays for the comparison with Embree: %s\n", raysFile.c_str());
  return 0;
}
