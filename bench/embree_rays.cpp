// The same mesh and camera rays as bench_mesh, traced by Embree on one thread: a native x86-64
// program (Embree has no 32-bit Windows build here), built and run by ./run bench after
// bench_mesh, from the file that bench_mesh writes with its own rays a second. It prints both
// and ours as a share of Embree's, and checks that both found the same hits. To tell what the
// gap is made of, it also traces the rays through our mesh hierarchy built natively here, in
// turns with Embree: the 32-bit program under Wine against the same code on x86-64, and that
// against Embree.
//
// embree_rays FILE [--rounds N]
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_hierarchy.h"

namespace {

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct RaysFile {
  uint32_t vertices = 0, triangles = 0, rays = 0;
  double oursPerSecond = 0;
  std::vector<float> positions;   // 3 a vertex
  std::vector<uint32_t> indices;  // 3 a triangle
  std::vector<float> rayData;     // origin and direction, 6 a ray
  std::vector<float> oursT;       // -1 for a miss
};

bool Read(const char* path, RaysFile* f) {
  FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  uint32_t header[4];
  bool ok = std::fread(header, sizeof header, 1, in) == 1 && header[0] == 0x4d524159u &&
            std::fread(&f->oursPerSecond, sizeof f->oursPerSecond, 1, in) == 1;
  if (ok) {
    f->vertices = header[1], f->triangles = header[2], f->rays = header[3];
    f->positions.resize(3 * size_t(f->vertices));
    f->indices.resize(3 * size_t(f->triangles));
    f->rayData.resize(6 * size_t(f->rays));
    f->oursT.resize(f->rays);
    ok = std::fread(f->positions.data(), 4, f->positions.size(), in) == f->positions.size() &&
         std::fread(f->indices.data(), 4, f->indices.size(), in) == f->indices.size() &&
         std::fread(f->rayData.data(), 4, f->rayData.size(), in) == f->rayData.size() &&
         std::fread(f->oursT.data(), 4, f->oursT.size(), in) == f->oursT.size();
  }
  std::fclose(in);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: embree_rays FILE [--rounds N]\n");
    return 2;
  }
  int rounds = 3;
  for (int i = 2; i < argc; ++i)
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
  RaysFile f;
  if (!Read(argv[1], &f)) {
    std::fprintf(stderr, "embree_rays: %s is not a rays file of bench_mesh\n", argv[1]);
    return 1;
  }

  RTCDevice device = rtcNewDevice("threads=1");
  if (!device) {
    std::fprintf(stderr, "embree_rays: no Embree device\n");
    return 1;
  }
  double buildStart = Seconds();
  RTCScene scene = rtcNewScene(device);
  RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
      mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), f.vertices));
  uint32_t* indices = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(
      mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), f.triangles));
  std::memcpy(vertices, f.positions.data(), f.positions.size() * 4);
  std::memcpy(indices, f.indices.data(), f.indices.size() * 4);
  rtcCommitGeometry(mesh);
  rtcAttachGeometry(scene, mesh);
  rtcReleaseGeometry(mesh);
  rtcCommitScene(scene);
  double build = Seconds() - buildStart;

  TriangleMesh ours;
  ours.positions.resize(f.vertices);
  std::memcpy(ours.positions.data(), f.positions.data(), f.positions.size() * 4);
  ours.indices = f.indices;
  double oursBuildStart = Seconds();
  MeshHierarchy hierarchy(ours);
  double oursBuild = Seconds() - oursBuildStart;

  std::vector<float> t(f.rays), nativeT(f.rays);
  double best = 1e30, nativeBest = 1e30;
  for (int r = 0; r < rounds; ++r) {
    double nativeStart = Seconds();
    for (uint32_t i = 0; i < f.rays; ++i) {
      const float* d = &f.rayData[6 * size_t(i)];
      Ray ray{Point3(d[0], d[1], d[2]), Point3(d[3], d[4], d[5])};
      MeshHit hit;
      nativeT[i] = hierarchy.Nearest(ray, 1e-4f, 1e30f, &hit) ? hit.t : -1.0f;
    }
    nativeBest = std::min(nativeBest, Seconds() - nativeStart);
    RTCIntersectContext context;
    double start = Seconds();
    for (uint32_t i = 0; i < f.rays; ++i) {
      const float* d = &f.rayData[6 * size_t(i)];
      RTCRayHit hit;
      hit.ray.org_x = d[0], hit.ray.org_y = d[1], hit.ray.org_z = d[2];
      hit.ray.dir_x = d[3], hit.ray.dir_y = d[4], hit.ray.dir_z = d[5];
      hit.ray.tnear = 1e-4f;
      hit.ray.tfar = 1e30f;
      hit.ray.time = 0;
      hit.ray.mask = 0xFFFFFFFFu;
      hit.ray.id = i;
      hit.ray.flags = 0;
      hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
      rtcInitIntersectContext(&context);
      rtcIntersect1(scene, &context, &hit);
      t[i] = hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.0f : hit.ray.tfar;
    }
    best = std::min(best, Seconds() - start);
  }

  // A hit of one farther than the other's is a ray that went through the nearer surface: a gap
  // between two triangles for one of them.
  uint32_t same = 0, hits = 0, embreeNearer = 0, oursNearer = 0;
  for (uint32_t i = 0; i < f.rays; ++i) {
    bool embreeHit = t[i] >= 0, oursHit = f.oursT[i] >= 0;
    hits += embreeHit;
    if (embreeHit != oursHit) continue;
    if (!embreeHit || std::fabs(t[i] - f.oursT[i]) <= 1e-4f * t[i]) {
      ++same;
      continue;
    }
    ++(t[i] < f.oursT[i] ? embreeNearer : oursNearer);
  }
  double embreePerSecond = f.rays / best;
  std::printf(
      "Embree %d.%d.%d, one thread, %u triangles: build %.2f s; %u rays, %u hits; the "
      "same hit or miss as ours for %u, a nearer hit than ours for %u, a farther one for "
      "%u\n",
      RTC_VERSION_MAJOR, RTC_VERSION_MINOR, RTC_VERSION_PATCH, f.triangles, build, f.rays, hits,
      same, embreeNearer, oursNearer);
  uint32_t nativeSame = 0;
  for (uint32_t i = 0; i < f.rays; ++i) nativeSame += nativeT[i] == f.oursT[i];
  double nativePerSecond = f.rays / nativeBest;
  std::printf(
      "camera rays a second: Embree %.2f M (native x86-64), ours %.2f M (32-bit, under "
      "Wine); ours as a share of Embree's: %.2f\n",
      embreePerSecond / 1e6, f.oursPerSecond / 1e6, f.oursPerSecond / embreePerSecond);
  std::printf(
      "the gap: our hierarchy built natively here (build %.2f s) traces %.2f M rays a "
      "second (the same distances as under Wine for %u rays): the 32-bit program under "
      "Wine is %.2f of it, and it is %.2f of Embree\n",
      oursBuild, nativePerSecond / 1e6, nativeSame, f.oursPerSecond / nativePerSecond,
      nativePerSecond / embreePerSecond);
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  return 0;
}
