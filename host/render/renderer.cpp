#include "renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_rays.h"
#include "mtl.h"
#include "progress_bar.h"
#include "render_shade_context.h"
#include "scene_geometry.h"
#include "streamed_stores.h"
#include "sync.h"
#include "touch_pages.h"

namespace {

// Frames given back and kept for later ones: a size for each of a view's passes.
constexpr size_t kMostKept = 4;

// Small tiles keep every thread busy to the end of a frame: the last tile is short.
constexpr int kTileSize = 8;

// A fixed jitter per pixel and sample, so that a frame renders the same on any thread count.
float Jitter(unsigned x, unsigned y, unsigned s, unsigned axis) {
  // Each input has its own multiplier, so that neighbouring pixels, samples and axes get unrelated
  // values; unsigned overflow simply wraps. The low 24 bits fit a float exactly, which keeps the
  // result below 1 and the sample inside its cell.
  unsigned h = x * 73856093u ^ y * 19349663u ^ s * 83492791u ^ axis * 2654435761u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / 16777216.0f;
}

class FrameTracer {
 public:
  FrameTracer(Scene& scene, const SceneGeometry& geometry, int frame, const FramePass& pass,
              Mtl* defaultMaterial)
      : scene_(scene),
        width_(pass.width),
        height_(pass.height),
        samples_(pass.samples),
        geometry_(geometry),
        shapes_(geometry.Index()),
        keys_(*geometry.Keys()),
        rays_(scene.camera, pass.width, pass.height),
        time_(FrameTime(frame)),
        defaultMaterial_(defaultMaterial),
        cols_(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pass.samples))))),
        rows_((pass.samples + cols_ - 1) / cols_),
        step_(1.0f / cols_) {}

  void RenderTile(int tile, Image* beauty, GBuffer* gbuffer, RenderShadeContext* sc,
                  PixelCoverage* coverage) const {
    int tilesAcross = TilesAcross();
    int x0 = (tile % tilesAcross) * kTileSize, y0 = (tile / tilesAcross) * kTileSize;
    int x1 = std::min(x0 + kTileSize, width_), y1 = std::min(y0 + kTileSize, height_);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) RenderPixel(x, y, beauty, gbuffer, sc, coverage);
  }

  int TilesAcross() const { return (width_ + kTileSize - 1) / kTileSize; }
  int TileCount() const { return TilesAcross() * ((height_ + kTileSize - 1) / kTileSize); }

 private:
  void RenderPixel(int x, int y, Image* beauty, GBuffer* gbuffer, RenderShadeContext* sc,
                   PixelCoverage* coverage) const {
    int samples = samples_;
    coverage->Clear();
    AColor sum;
    for (int s = 0; s < samples; ++s) {
      // Stratified: sample s lies in cell (s % cols, s / cols) of the pixel, jittered within it.
      // One sample a pixel lies at its centre, so that a frame of them is exact to check.
      float sx = x + ((s % cols_) + (samples == 1 ? 0.5f : Jitter(x, y, s, 0))) / cols_;
      float sy = y + ((s / cols_) + (samples == 1 ? 0.5f : Jitter(x, y, s, 1))) / rows_;
      sum += Trace(sx, sy, sc, coverage);
    }
    AColor colour = sum * (1.0f / samples);
    StreamOut(&beauty->At(x, y), &colour, sizeof colour);
    gbuffer->Store(x, y, *coverage);
  }

  AColor Trace(float sx, float sy, RenderShadeContext* sc, PixelCoverage* coverage) const {
    Ray ray = rays_.Through(sx, sy);
    Hit hit;
    if (!shapes_.Nearest(ray, 1e30f, &hit)) {
      coverage->Add(-1, -1, 0);
      return scene_.background;
    }
    sc->time = time_;
    sc->uvw = hit.uvw;
    sc->rays = &rays_;
    sc->index = &shapes_;
    sc->shape = &shapes_.ShapeOf(hit.shape);
    sc->hit = &hit;
    sc->sampleX = sx;
    sc->sampleY = sy;
    sc->cellSize = step_;
    sc->duvwKnown = false;
    sc->derivativesKnown = false;
    sc->point = rays_.ToCameraPoint(hit.point);
    sc->normal = rays_.ToCameraDir(hit.normal);
    sc->view = rays_.ToCameraDir(ray.dir);
    sc->ambient = scene_.ambient;
    sc->lightCount =
        std::min<int>(static_cast<int>(scene_.lights.size()), RenderShadeContext::kMaxLights);
    Point3 origin = hit.point + hit.surface * 1e-3f;
    for (int i = 0; i < sc->lightCount; ++i) {
      const Light& light = scene_.lights[i];
      Point3 toLight = light.position - origin;
      float distance = toLight.Length();
      Point3 dir = toLight / distance;
      RenderShadeContext::LightSample& ls = sc->lights[i];
      ls.dir = rays_.ToCameraDir(dir);
      ls.colour = light.colour * light.intensity;
      ls.reaches = DotProd(dir, hit.normal) > 0.0f &&
                   !(light.shadows && shapes_.Occluded(Ray{origin, dir}, distance));
    }

    sc->out.gbufId = 0;
    sc->out.c = AColor(0, 0, 0, 1);
    Mtl* material = geometry_.MaterialOf(hit.shape);
    if (!material) material = defaultMaterial_;
    material->Shade(*sc);
    coverage->Add(keys_.shapeKey[hit.shape], keys_.materialKey[hit.shape], sc->out.gbufId);
    // Made whole, not stored and then changed: the caller adds it up, and a colour read back
    // just after a store to part of it waits for that store.
    const AColor& c = sc->out.c;
    return AColor(c.r, c.g, c.b, 1.0f);
  }

  Scene& scene_;
  int width_, height_, samples_;
  const SceneGeometry& geometry_;
  const ShapeIndex& shapes_;
  const MatteKeys& keys_;
  CameraRays rays_;
  TimeValue time_;
  Mtl* defaultMaterial_;
  // Must stay declared in this order, since rows_ and step_ are initialised from cols_.
  int cols_, rows_;
  float step_;
};

// One frame's tiles, shared out between the thread that renders the frame and the helpers that
// come free. A helper that comes after the last tile was taken leaves at once: it touches nothing
// of the frame but this, which it keeps alive.
class FrameTiles {
 public:
  FrameTiles(Scene& scene, std::shared_ptr<const SceneGeometry> geometry, int frame,
             const FramePass& pass, Mtl* defaultMaterial, RenderedFrame* result,
             bool shapeMattes, const RenderStop& stop)
      : geometry_(std::move(geometry)),
        tracer_(scene, *geometry_, frame, pass, defaultMaterial),
        stop_(stop),
        beauty_(&result->beauty),
        gbuffer_(&result->gbuffer),
        shapeMattes_(shapeMattes),
        count_(tracer_.TileCount()) {}

  int Count() const { return count_; }

  // Renders tiles until none is left to take; the bar, when there is one, shows how many are done.
  void Render(ProgressBar* bar) {
    int tile = next_.fetch_add(1);
    if (tile >= count_) return;
    RenderShadeContext sc;
    PixelCoverage coverage(shapeMattes_);
    for (; tile < count_; tile = next_.fetch_add(1)) {
      if (stop_.Stopped()) {
        Abandon();
        return;
      }
      tracer_.RenderTile(tile, beauty_, gbuffer_, &sc, &coverage);
      StreamedStoresDone();  // the tile's pixels, before the count that says they are done
      Finish(1);
      if (bar) bar->Show(Done());
    }
  }

  bool Abandoned() const { return abandoned_.load(); }

  // Returns once every tile taken is rendered.
  void Wait(ProgressBar* bar) {
    std::unique_lock<Mutex> lock(mutex_);
    while (!finished_.wait_for(lock, std::chrono::milliseconds(20),
                               [this] { return done_.load() == count_; }))
      if (bar) bar->Show(Done());
  }

 private:
  double Done() const { return static_cast<double>(done_.load()) / count_; }

  // Counts the tile this thread took and every tile not yet taken as done unrendered, so that
  // Wait returns once the tiles in flight on other threads are finished.
  void Abandon() {
    abandoned_.store(true);
    int taken = next_.exchange(count_ * 2);  // later fetch_adds find nothing left either
    Finish(1 + (taken < count_ ? count_ - taken : 0));
  }
  void Finish(int tiles) {
    if (done_.fetch_add(tiles) + tiles == count_) {
      std::lock_guard<Mutex> lock(mutex_);
      finished_.notify_all();
    }
  }

  std::shared_ptr<const SceneGeometry> geometry_;
  FrameTracer tracer_;
  RenderStop stop_;
  std::atomic<bool> abandoned_{false};
  Image* beauty_;
  GBuffer* gbuffer_;
  bool shapeMattes_;
  int count_;
  // Every thread writes these once a tile: on lines of their own, they leave the lines that
  // every sample reads (the tracer's) in each thread's cache.
  alignas(64) std::atomic<int> next_{0};
  alignas(64) std::atomic<int> done_{0};
  Mutex mutex_;
  ConditionVariable finished_;
};

}  // namespace

int CoreCount() {
  // The standard lets this return 0 when the number is not known.
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

Renderer::Renderer(const RenderOptions& options)
    : progress_(options.progress),
      layout_(options.gbuffer),
      helpers_((options.threads > 0 ? options.threads : CoreCount()) - 1) {}

Renderer::~Renderer() = default;

RenderedFrame Renderer::Render(Scene& scene, int frame) {
  auto start = std::chrono::steady_clock::now();
  scene.Update(FrameTime(frame));
  RenderedFrame result;
  RenderUpdated(scene, frame, FramePass::Full(scene), RenderStop(), &result);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

bool Renderer::RenderUpdated(Scene& scene, int frame, const FramePass& pass,
                             const RenderStop& stop, RenderedFrame* out) {
  Interval valid = FOREVER;
  defaultMaterial_.Update(FrameTime(frame), valid);

  RenderedFrame& result = *out;
  // A kept frame of this size first: a view's passes come in several sizes.
  auto fits = [&](const RenderedFrame& f) {
    const GBuffer& g = f.gbuffer;
    return f.beauty.width == pass.width && f.beauty.height == pass.height &&
           g.Samples() == pass.samples && g.Layout().ranks == layout_.ranks &&
           g.Layout().shapeMattes == layout_.shapeMattes;
  };
  if (!fits(result)) {
    auto kept = std::find_if(kept_.begin(), kept_.end(), fits);
    if (kept != kept_.end()) {
      result = std::move(*kept);
      kept_.erase(kept);
    }
  }
  if (!fits(result)) {
    result.beauty = Image();  // the old buffers go before the new ones come
    result.gbuffer = GBuffer();
    result.beauty = Image::Unfilled(pass.width, pass.height);
    result.gbuffer = GBuffer::Unfilled(pass.width, pass.height, pass.samples, layout_);
    // New pages are touched first by all threads, each in pieces of its own, not by the tiles.
    if (helpers_.Threads() > 0) {
      std::vector<ByteSpan> spans = result.gbuffer.Storage();
      spans.push_back({result.beauty.pixels.data(), result.beauty.pixels.size() * sizeof(AColor)});
      TouchPages(spans, &helpers_);
    }
  }
  // Built again only when a shape or a model changed: at a million shapes the hierarchy and the
  // keys cost many times the frame itself.
  if (!geometry_ || !geometry_->Matches(scene))
    geometry_ = std::make_shared<const SceneGeometry>(scene, geometry_.get(), &helpers_);
  result.matteKeys = geometry_->Keys();
  result.camera = scene.camera;
  auto tiles = std::make_shared<FrameTiles>(scene, geometry_, frame, pass, &defaultMaterial_,
                                            &result, layout_.shapeMattes, stop);
  // Helpers busy with other work (the files of the frame before) join when they come free, and
  // the calling thread renders too, so that a frame never waits for a helper to start.
  int helpers = std::min(helpers_.Threads(), tiles->Count() - 1);
  try {
    for (int i = 0; i < helpers; ++i) helpers_.PostFirst([tiles] { tiles->Render(nullptr); });
  } catch (const std::exception&) {
    // Post throws only when no thread can be made, with nothing queued: this thread renders.
  }
  std::unique_ptr<ProgressBar> bar;
  if (progress_) bar = std::make_unique<ProgressBar>(progress_, "frame " + std::to_string(frame));
  tiles->Render(bar.get());
  tiles->Wait(bar.get());
  return !tiles->Abandoned();
}

void Renderer::Recycle(RenderedFrame&& frame) {
  kept_.push_back(std::move(frame));
  // A view's passes come in a few sizes: more kept than that is memory that waits for nothing.
  if (kept_.size() > kMostKept) kept_.erase(kept_.begin());
}

// Starts and ends a thread pool on each call; for a sequence, one Renderer keeps its threads and
// can reuse buffers.
RenderedFrame RenderFrame(Scene& scene, int frame, const RenderOptions& options) {
  return Renderer(options).Render(scene, frame);
}
