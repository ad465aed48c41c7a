#include "progressive_render.h"

#include <algorithm>
#include <utility>

#include "effects.h"

namespace {

// The effects at a pass of `scale` times the frame's width: a glow's reach is in pixels.
std::vector<Effect> ScaledEffects(const std::vector<Effect>& effects, float scale) {
  std::vector<Effect> scaled = effects;
  for (Effect& effect : scaled) effect.size *= scale;
  return scaled;
}

}  // namespace

namespace {

RenderOptions ViewOptions(int threads) {
  RenderOptions options;
  options.threads = std::max(1, threads);
  return options;
}

}  // namespace

ProgressiveRender::ProgressiveRender(Scene* scene, int threads, std::function<void()> shown)
    : scene_(scene),
      shown_(std::move(shown)),
      renderer_(ViewOptions(threads)),
      thread_([this] { Loop(); }) {}

ProgressiveRender::~ProgressiveRender() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    quit_ = true;
    generation_.fetch_add(1);
    wake_.notify_all();
  }
  thread_.join();
}

namespace {

// A pass's cost in samples, each pixel costing what kPixelCostInSamples samples do beside its
// samples (its coverage kept and stored, for every matte type): a pass at a quarter of the size
// with one sample costs far more than a sixteenth of one with four.
constexpr double kPixelCostInSamples = 4;
double Cost(const FramePass& pass) {
  return double(pass.width) * pass.height * (pass.samples + kPixelCostInSamples);
}

}  // namespace

FrameShape ProgressiveRender::FullShape(const Scene& scene) {
  return {scene.width, scene.height, scene.samples, ViewOptions(1).gbuffer};
}

std::vector<FramePass> ProgressiveRender::Passes(const Scene& scene) {
  FramePass full = FramePass::Full(scene);
  std::vector<FramePass> passes;
  double spent = 0;
  // The first pass always; each later one while all before the last cost at most a tenth of it.
  for (int divisor : {4, 2, 1}) {
    FramePass pass{std::max(1, (scene.width + divisor - 1) / divisor),
                   std::max(1, (scene.height + divisor - 1) / divisor), 1};
    if (pass == full || (!passes.empty() && pass == passes.back())) continue;
    if (!passes.empty() && spent + Cost(pass) > kMostSpentBeforeLast * Cost(full)) break;
    passes.push_back(pass);
    spent += Cost(pass);
  }
  passes.push_back(full);
  return passes;
}

void ProgressiveRender::Stop() {
  std::unique_lock<Mutex> lock(mutex_);
  running_ = false;
  generation_.fetch_add(1);
  idle_.wait(lock, [this] { return !busy_; });
}

void ProgressiveRender::Start(int frame) {
  std::lock_guard<Mutex> lock(mutex_);
  generation_.fetch_add(1);
  passes_ = Passes(*scene_);
  frame_ = frame;
  startedAt_ = std::chrono::steady_clock::now();
  next_ = 0;
  shownSinceStart_.clear();
  starts_.fetch_add(1);
  running_ = true;
  wake_.notify_all();
}

void ProgressiveRender::Resume() {
  std::lock_guard<Mutex> lock(mutex_);
  running_ = true;
  wake_.notify_all();
}

bool ProgressiveRender::Running() const {
  std::lock_guard<Mutex> lock(mutex_);
  return running_ && next_ < passes_.size();
}

std::shared_ptr<const ViewPass> ProgressiveRender::Shown() const {
  std::lock_guard<Mutex> lock(mutex_);
  return current_;
}

std::vector<int> ProgressiveRender::ShownSinceStart() const {
  std::lock_guard<Mutex> lock(mutex_);
  return shownSinceStart_;
}

void ProgressiveRender::GiveBack(std::shared_ptr<const ViewPass> pass) {
  if (!pass) return;
  std::lock_guard<Mutex> lock(mutex_);
  givenBack_.push_back(std::move(pass));
}

void ProgressiveRender::Loop() {
  while (RenderOne()) {
  }
}

bool ProgressiveRender::RenderOne() {
  unsigned generation;
  auto view = std::make_shared<ViewPass>();
  std::vector<std::shared_ptr<const ViewPass>> given;
  {
    std::unique_lock<Mutex> lock(mutex_);
    wake_.wait(lock, [this] { return quit_ || (running_ && next_ < passes_.size()); });
    if (quit_) return false;
    generation = generation_.load();
    view->number = static_cast<int>(next_) + 1;
    view->count = static_cast<int>(passes_.size());
    view->frame = frame_;
    view->pass = passes_[next_];
    view->started = startedAt_;
    busy_ = true;
    given.swap(givenBack_);
  }
  // Only this thread may give the renderer frames; a pass that another still holds is let go.
  for (std::shared_ptr<const ViewPass>& pass : given)
    if (pass.use_count() == 1) Keep(const_cast<ViewPass*>(pass.get()));  // made non-const
  given.clear();
  RenderStop stop{&generation_, generation};
  bool whole = false;
  try {
    whole = renderer_.RenderUpdated(*scene_, view->frame, view->pass, stop, &view->rendered);
    // Effects too read the scene: they are left for a newer pass as soon as one is asked for.
    if (whole && !stop.Stopped()) {
      float scale = float(view->pass.width) / std::max(1, scene_->width);
      view->final = KeptFinal(view->pass);
      ApplyEffects(ScaledEffects(scene_->effects, scale), view->rendered.beauty,
                   view->rendered.gbuffer, &view->final, &renderer_.Helpers());
    }
  } catch (...) {
    whole = false;  // memory: this pass shows nothing, and the view keeps the last
  }
  bool show = false;
  std::shared_ptr<ViewPass> replaced;
  {
    std::lock_guard<Mutex> lock(mutex_);
    busy_ = false;
    if (whole && generation_.load() == generation) {
      replaced = std::move(current_);
      view->ready = std::chrono::steady_clock::now();
      current_ = view;
      shownSinceStart_.push_back(view->number);
      ++next_;
      show = true;
    } else {
      abandoned_.fetch_add(1);
    }
    idle_.notify_all();
  }
  // The pass replaced gives its buffers to a later one, unless the view still holds it.
  if (!show) Keep(view.get());
  if (replaced && replaced.use_count() == 1) Keep(replaced.get());
  if (show && shown_) shown_();
  return true;
}

void ProgressiveRender::Keep(ViewPass* pass) {
  renderer_.Recycle(std::move(pass->rendered));
  if (pass->final.pixels.empty()) return;
  keptFinals_.push_back(std::move(pass->final));
  if (keptFinals_.size() > kMostKept) keptFinals_.erase(keptFinals_.begin());
}

Image ProgressiveRender::KeptFinal(const FramePass& pass) {
  auto fits = [&](const Image& image) {
    return image.width == pass.width && image.height == pass.height;
  };
  auto kept = std::find_if(keptFinals_.begin(), keptFinals_.end(), fits);
  if (kept == keptFinals_.end()) return Image();
  Image final = std::move(*kept);
  keptFinals_.erase(kept);
  return final;
}
