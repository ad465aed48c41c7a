// Evaluation from many threads at once, as the renderer's tiles do it: after one Update, every
// map and the material give on each thread exactly what they give on one, because evaluation
// reads only what Update cached and writes only into its own ShadeContext.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/sample_shade_context.h"
#include "fixtures/stdmaps_module.h"
#include "host/temp_folder.h"
#include "mtl.h"
#include "param_names.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace {

constexpr int kGrid = 64;
constexpr int kThreads = 4;

// Everything one sample gives, as bytes, so that results compare exactly.
std::string Shade(MtlBase* object, float u, float v) {
  SampleShadeContext sc;
  sc.uvw = Point3(u, v, 0);
  sc.lights = {{Normalize(Point3(1, 1, 1)), AColor(1, 1, 1, 1)}};
  std::string out;
  auto add = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  if (object->SuperClassID() == MATERIAL_CLASS_ID) {
    static_cast<Mtl*>(object)->Shade(sc);
    add(&sc.out.c, sizeof sc.out.c);
  } else {
    auto* map = static_cast<Texmap*>(object);
    AColor c = map->EvalColor(sc);
    float m = map->EvalMono(sc);
    Point3 p = map->EvalNormalPerturb(sc);
    add(&c, sizeof c);
    add(&m, sizeof m);
    add(&p, sizeof p);
  }
  add(&sc.out.gbufId, sizeof sc.out.gbufId);
  return out;
}

// The samples of rows first..last-1 of the grid, in order.
std::vector<std::string> ShadeRows(MtlBase* object, int first, int last) {
  std::vector<std::string> results;
  for (int j = first; j < last; ++j)
    for (int i = 0; i < kGrid; ++i)
      results.push_back(Shade(object, (i + 0.5f) / kGrid * 1.7f - 0.3f, (j + 0.5f) / kGrid));
  return results;
}

TEST(StdmapsConcurrencyTest, EveryClassShadesTheSameOnManyThreadsAsOnOne) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  unsigned char pixels[4 * 4 * 3];
  for (int i = 0; i < 48; ++i) pixels[i] = static_cast<unsigned char>(i * 5);
  std::string picture = JoinPath(folder.Path(), "ramp.png");
  ASSERT_TRUE(stbi_write_png(picture.c_str(), 4, 4, 3, pixels, 12));

  StdmapsModule& m = StdmapsModule::Get();
  Texmap* bitmap = m.New<Texmap>("Bitmap");
  Texmap* noise = m.New<Texmap>("Noise");
  Texmap* gradient = m.New<Texmap>("Gradient");
  Mtl* standard = m.New<Mtl>("Standard");
  ASSERT_TRUE(bitmap && noise && gradient && standard);
  ASSERT_TRUE(Set(bitmap, "filename", CStr(picture.c_str())));
  ASSERT_TRUE(Set(gradient, "type", 1));
  ASSERT_TRUE(Set(standard, "diffuseMap", bitmap));
  ASSERT_TRUE(Set(standard, "specularMap", gradient));
  ASSERT_TRUE(Set(standard, "bumpMap", noise));
  standard->SetGBufID(3);
  Texmap* checker = m.New<Texmap>("Checker");
  ASSERT_NE(checker, nullptr);

  const struct {
    const char* name;
    MtlBase* object;
  } objects[] = {{"Checker", checker},
                 {"Gradient", gradient},
                 {"Noise", noise},
                 {"Bitmap", bitmap},
                 {"Standard", standard}};
  for (const auto& o : objects) {
    UpdateAt(o.object);
    std::vector<std::string> serial = ShadeRows(o.object, 0, kGrid);
    std::vector<std::vector<std::string>> parts(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
      threads.emplace_back([&, k] {
        parts[k] = ShadeRows(o.object, k * kGrid / kThreads, (k + 1) * kGrid / kThreads);
      });
    for (std::thread& t : threads) t.join();
    std::vector<std::string> together;
    for (const auto& part : parts) together.insert(together.end(), part.begin(), part.end());
    ASSERT_EQ(together.size(), serial.size()) << o.name;
    int differing = 0;
    for (size_t i = 0; i < serial.size(); ++i) differing += together[i] != serial[i];
    EXPECT_EQ(differing, 0) << o.name << ": samples that differ between threads and one thread";
  }
  checker->DeleteThis();
  standard->DeleteThis();  // and with it its three maps
}

}  // namespace
