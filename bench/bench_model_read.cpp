// Reading a welded, closed mesh of 1,000,000 triangles (a torus of 1000 x 500 quads with a UV
// layout, its seams' positions shared bit for bit) as GLB and as OBJ, side by side in one run:
// - the bytes a triangle holds once read (positions, normals, UVs and indices; the hierarchy is
//   the renderer's and comes on top), against the render's target of 48 bytes in all;
// - the peak the read holds while it loads, and the reader's estimate of it before reading
//   (which must not be below it: the estimate is what refuses a model too large);
// - the time a million triangles take to read, best of a few rounds.
// Bytes are those of every block alive through operator new, with a header of its size, so the
// libraries' vectors and the reader's own are counted exactly.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "bench_clock.h"
#include "model_memory.h"
#include "model_reader.h"

namespace {

// Sum of the sizes asked for by blocks still alive, and the highest sum since Measure last reset
// it. Atomic, so the counts hold if several threads allocate.
std::atomic<size_t> liveBytes{0}, peakBytes{0};

// Puts the size in a 16-byte header and returns the address after it; 16 rather than 8 keeps the
// alignment malloc gives on 64-bit Windows. The header is left out of the counts. Failure comes
// back as null, so the throwing and nothrow operators can share this.
void* Allocate(size_t size) {
  void* block = std::malloc(size + 16);
  if (!block) return nullptr;
  *static_cast<size_t*>(block) = size;
  size_t now = liveBytes += size;
  size_t peak = peakBytes.load();
  // A failed exchange reloads peak with the stored value, so the loop ends when this thread's
  // figure is in or another has stored one at least as high.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + 16;
}

// Takes only pointers that Allocate returned, or null: it steps back 16 bytes to find the size to
// subtract and the address malloc gave.
void Free(void* block) {
  if (!block) return;
  char* start = static_cast<char*>(block) - 16;
  liveBytes -= *reinterpret_cast<size_t*>(start);
  std::free(start);
}

}  // namespace

void* operator new(size_t size) {
  void* block = Allocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
// The sized forms ignore the size passed in, since the header already holds it.
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }

namespace {

constexpr int kAround = 1000, kAcross = 500;  // 1000 x 500 quads: 1,000,000 triangles
constexpr size_t kTriangles = size_t(2) * kAround * kAcross;

struct Torus {
  std::vector<float> positions, normals, uvs;  // (kAround + 1) x (kAcross + 1) vertices
  std::vector<uint32_t> indices;
};

// Seam vertices are made from the wrapped grid index, so their positions are the same bits.
Torus MakeTorus() {
  Torus t;
  const double pi = 3.14159265358979323846;
  // Both loops run one step past the grid to add the seam vertices: 1001 x 501 = 501,501 in all.
  for (int j = 0; j <= kAcross; ++j) {
    for (int i = 0; i <= kAround; ++i) {
      // The modulo turns i = 1000 into angle 0 instead of 2 pi, whose sine would differ in the
      // last bits and leave the seam open.
      double a = 2 * pi * (i % kAround) / kAround, b = 2 * pi * (j % kAcross) / kAcross;
      double nx = std::cos(a) * std::cos(b), ny = std::sin(b), nz = std::sin(a) * std::cos(b);
      t.positions.insert(t.positions.end(), {float(std::cos(a) + 0.3 * nx), float(0.3 * ny),
                                             float(std::sin(a) + 0.3 * nz)});
      t.normals.insert(t.normals.end(), {float(nx), float(ny), float(nz)});
      // The UVs use the unwrapped index, so the seam's copy has u = 1 where the first column has
      // 0.
      t.uvs.insert(t.uvs.end(), {float(i) / kAround, float(j) / kAcross});
    }
  }
  auto at = [](int i, int j) { return uint32_t(j * (kAround + 1) + i); };
  // Each quad splits along the edge from (i, j + 1) to (i + 1, j), both halves wound so that their
  // face normals point out of the tube, as the stored normals do.
  for (int j = 0; j < kAcross; ++j)
    for (int i = 0; i < kAround; ++i)
      t.indices.insert(t.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j),
                                         at(i, j + 1), at(i + 1, j + 1)});
  return t;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "bench_model_read: cannot write %s\n", path.c_str());
    std::exit(4);
  }
}

// The four bytes as they lie in memory, which on Windows is the little-endian order GLB asks for.
std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Packs the arrays into one binary buffer, with a view and an accessor for each. The order of the
// add calls matters: the JSON names accessors 0 to 3 as positions, normals, UVs and indices.
std::string Glb(const Torus& t) {
  std::vector<float> flippedUvs = t.uvs;
  for (size_t i = 1; i < flippedUvs.size(); i += 2) flippedUvs[i] = 1 - flippedUvs[i];  // glTF's v
  std::string bin;
  std::string views, accessors;
  auto add = [&](const void* data, size_t bytes, const std::string& accessor) {
    size_t offset = bin.size();
    bin.append(static_cast<const char*>(data), bytes);
    // Each view's text holds exactly one opening brace, so counting them gives the next index: the
    // third call finds two and gets 2.
    int index = int(views.empty() ? 0 : std::count(views.begin(), views.end(), '{'));
    views += std::string(views.empty() ? "" : ",") + "{\"buffer\":0,\"byteOffset\":" +
             std::to_string(offset) + ",\"byteLength\":" + std::to_string(bytes) + "}";
    accessors += std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" +
                 std::to_string(index) + "," + accessor + "}";
  };
  size_t vertices = t.positions.size() / 3;
  std::string count = std::to_string(vertices);
  add(t.positions.data(), t.positions.size() * 4,
      "\"componentType\":5126,\"type\":\"VEC3\",\"count\":" + count);
  add(t.normals.data(), t.normals.size() * 4,
      "\"componentType\":5126,\"type\":\"VEC3\",\"count\":" + count);
  add(flippedUvs.data(), flippedUvs.size() * 4,
      "\"componentType\":5126,\"type\":\"VEC2\",\"count\":" + count);
  add(t.indices.data(), t.indices.size() * 4,
      "\"componentType\":5125,\"type\":\"SCALAR\",\"count\":" + std::to_string(t.indices.size()));
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                     "\"nodes\":[{\"name\":\"torus\",\"mesh\":0}],\"meshes\":[{\"name\":\"torus\","
                     "\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},"
                     "\"indices\":3}]}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors +
                     "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
  while (json.size() % 4) json += ' ';
  // The 28 is the 12-byte file header plus two 8-byte chunk headers. Chunks must be multiples of
  // four bytes: the JSON was padded with spaces, and the binary holds only 4-byte values. "BIN\0"
  // needs its explicit length, or the string would stop before the zero.
  return "glTF" + Word(2) + Word(uint32_t(28 + json.size() + bin.size())) +
         Word(uint32_t(json.size())) + "JSON" + json + Word(uint32_t(bin.size())) +
         std::string("BIN\0", 4) + bin;
}

// OBJ keeps positions and normals a grid point (the seams' shared), UVs a vertex.
std::string Obj(const Torus& t) {
  std::string text;
  char line[128];
  // OBJ's index, counted from 1, of a grid point with the seams wrapped: (1000, 500) gives 1, the
  // same point as (0, 0).
  auto point = [](int i, int j) { return (j % kAcross) * kAround + (i % kAround) + 1; };
  for (int j = 0; j < kAcross; ++j)
    for (int i = 0; i < kAround; ++i) {
      size_t v = size_t(j) * (kAround + 1) + i;
      // Nine significant digits are enough to bring a float back exactly.
      std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", t.positions[3 * v],
                    t.positions[3 * v + 1], t.positions[3 * v + 2]);
      text += line;
      std::snprintf(line, sizeof line, "vn %.9g %.9g %.9g\n", t.normals[3 * v],
                    t.normals[3 * v + 1], t.normals[3 * v + 2]);
      text += line;
    }
  for (size_t v = 0; v < t.uvs.size() / 2; ++v) {
    std::snprintf(line, sizeof line, "vt %.9g %.9g\n", t.uvs[2 * v], t.uvs[2 * v + 1]);
    text += line;
  }
  text += "o torus\n";
  for (size_t c = 0; c < t.indices.size(); c += 3) {
    text += "f";
    for (int k = 0; k < 3; ++k) {
      uint32_t v = t.indices[c + k];
      // Undoes the vertex numbering: v = 1000 gives i = 1000, j = 0, so the corner is written
      // 1/1001/1, sharing the first point but keeping its own UV.
      int i = int(v % (kAround + 1)), j = int(v / (kAround + 1));
      int p = point(i, j);
      std::snprintf(line, sizeof line, " %d/%u/%d", p, v + 1, p);
      text += line;
    }
    text += "\n";
  }
  return text;
}

// Counts capacity rather than size, because a vector's spare room is memory held too.
size_t ModelBytes(const Model& model) {
  size_t bytes = 0;
  for (const TriangleMesh& m : model.meshes)
    bytes += m.positions.capacity() * sizeof(Point3) + m.normals.capacity() * sizeof(Point3) +
             m.uvs.capacity() * sizeof(float) + m.indices.capacity() * sizeof(uint32_t);
  return bytes;
}

// Each round reads into a fresh Model that is freed at the round's end. The time kept is the best
// round's, the byte figures the last one's.
void Measure(const char* format, const std::string& path, int rounds) {
  double best = 1e30;
  size_t resident = 0, counted = 0, peak = 0, triangles = 0, vertices = 0, estimate = 0;
  for (int r = 0; r < rounds; ++r) {
    size_t before = liveBytes.load();
    // Restarting the peak from the current level keeps earlier rounds and the writing of the files
    // out of it.
    peakBytes = before;
    double start = Seconds();
    Model model;
    Failure failure;
    if (!ReadModel(path, kModelMemory, &model, &failure)) {
      std::fprintf(stderr, "bench_model_read: %s\n", failure.message.c_str());
      std::exit(int(failure.code));
    }
    best = std::min(best, Seconds() - start);
    // Taken while the model is alive, so it covers everything the read left allocated, where
    // ModelBytes counts the mesh arrays alone.
    resident = liveBytes.load() - before;
    counted = ModelBytes(model);
    peak = peakBytes.load() - before;
    triangles = model.meshes.at(0).TriangleCount();
    vertices = model.meshes.at(0).positions.size();
    estimate = size_t(model.readPeakBytes);
  }
  std::printf("%-4s %zu triangles, %zu vertices: %.1f bytes a triangle resident (arrays %.1f), "
              "target 48 with the hierarchy; peak while loading %.1f MB (%.1f bytes a triangle); "
              "estimated before reading %.1f MB (%.2f of the peak%s); "
              "read in %.0f ms a million triangles (best of %d)\n",
              format, triangles, vertices, double(resident) / triangles,
              double(counted) / triangles, peak / 1048576.0, double(peak) / triangles,
              estimate / 1048576.0, double(estimate) / peak,
              estimate >= peak ? "" : ", BELOW IT: a model near the budget could run out",
              best * 1e3 * 1e6 / triangles, rounds);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 2 && std::strcmp(argv[1], "--rounds") == 0 ? std::atoi(argv[2]) : 3;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // GetTempPathA's result already ends in a backslash. The process id keeps runs at the same time
  // apart.
  std::string folder = std::string(temp) + "orvanti_bench_model_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string glb = folder + "\\torus.glb", obj = folder + "\\torus.obj";
  {
    // The inner block frees the torus before the measuring starts.
    Torus torus = MakeTorus();
    WriteBytes(glb, Glb(torus));
    WriteBytes(obj, Obj(torus));
  }
  std::printf("bench_model_read: a closed torus of %zu triangles, welded, with UVs\n", kTriangles);
  Measure("GLB", glb, rounds);
  Measure("OBJ", obj, rounds);
  DeleteFileA(glb.c_str());
  DeleteFileA(obj.c_str());
  // Removes only an empty folder, so the files have to go first.
  RemoveDirectoryA(folder.c_str());
  return 0;
}
