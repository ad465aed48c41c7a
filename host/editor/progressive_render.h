// A frame of a scene rendered in passes that refine it, for a view that a person watches while
// editing: the first at a quarter of the size with one sample a pixel, then half and the whole
// size with one sample while the passes before the last cost at most a tenth of it (half from
// 16 samples a pixel, the whole size with one from 64), and last the scene's own samples through
// the renderer's own tiles, so that the last pass is the frame that `host render` draws.
//
// The passes run on a thread of the view's own and its renderer's helpers. The owner, on the
// thread that edits the scene, calls Stop before anything of the scene changes: the pass in
// flight is abandoned at its next tile and Stop returns once no thread reads the scene. The
// owner then makes its change, brings the scene up to date for the frame shown (Scene::Update),
// and calls Start, which begins again at the first pass. A pass is shown only whole and only if
// no Stop came while it rendered: Shown() is one pass, never parts of two.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "frame_memory.h"
#include "image.h"
#include "renderer.h"
#include "scene.h"
#include "sync.h"

struct ViewPass {
  int number = 0;  // 1 for the first
  int count = 0;   // the passes to the finished frame
  int frame = 0;
  FramePass pass;
  RenderedFrame rendered;  // beauty and G-buffer at the pass's size
  Image final;             // the beauty with the effects, their sizes scaled to the pass's
  // When the Start that began these passes was called, and when this one was ready to show.
  std::chrono::steady_clock::time_point started, ready;
  bool Finished() const { return number == count; }
};

class ProgressiveRender {
 public:
  // `shown` is called on the render thread after each pass that Shown() now returns; it must
  // only hand the news on (post a message), never call back into this.
  ProgressiveRender(Scene* scene, int threads, std::function<void()> shown);
  ~ProgressiveRender();
  ProgressiveRender(const ProgressiveRender&) = delete;
  ProgressiveRender& operator=(const ProgressiveRender&) = delete;

  // Returns once no thread of the render reads the scene; nothing renders until Start or Resume.
  void Stop();
  // From the first pass, at `frame`, for which the caller has brought the scene up to date.
  void Start(int frame);
  // Goes on after Stop from the pass after the last shown, when nothing changed meanwhile.
  void Resume();
  // Rendering or about to: Start or Resume came after the last Stop, and passes are left.
  bool Running() const;

  std::shared_ptr<const ViewPass> Shown() const;
  // A pass the caller showed and has let go of: its buffers serve a later pass of its size once
  // nobody else holds it, rather than fresh memory (whose page faults cost a large frame tens of
  // milliseconds, and its release a millisecond or more on the render's own thread).
  void GiveBack(std::shared_ptr<const ViewPass> pass);
  // The numbers of the passes shown since the last Start, in order: 1, 2, ... when every pass
  // was shown and none of an older start came after it.
  std::vector<int> ShownSinceStart() const;
  // How many passes were abandoned at a tile, and how many times Start was called, since the
  // render began, for tests and the bench.
  int Abandoned() const { return abandoned_.load(); }
  int Starts() const { return starts_.load(); }
  int Threads() const { return renderer_.Threads(); }

  // What the view's frames take in the memory model (frame_memory.h): at most kFramesHeld
  // frames of the full pass's shape at once, the pass rendering, the one on screen and one
  // given back for the next (the smaller passes' fit beside them).
  static constexpr int kFramesHeld = 3;
  static FrameShape FullShape(const Scene& scene);

  // The passes for a scene, first to last; the last is FramePass::Full(scene).
  static constexpr double kMostSpentBeforeLast = 0.1;
  static std::vector<FramePass> Passes(const Scene& scene);

 private:
  void Loop();
  bool RenderOne();
  // A pass's buffers, for later passes of its size: on the render thread only.
  void Keep(ViewPass* pass);
  Image KeptFinal(const FramePass& pass);
  static constexpr size_t kMostKept = 4;  // a size for each pass

  Scene* scene_;
  std::function<void()> shown_;
  Renderer renderer_;

  mutable Mutex mutex_;
  ConditionVariable wake_, idle_;
  std::atomic<unsigned> generation_{0};  // moved on by every Stop and Start, under mutex_
  std::vector<FramePass> passes_;
  int frame_ = 0;
  std::chrono::steady_clock::time_point startedAt_;
  size_t next_ = 0;  // the pass to render next
  bool running_ = false, busy_ = false, quit_ = false;
  std::shared_ptr<ViewPass> current_;
  std::vector<int> shownSinceStart_;
  std::vector<std::shared_ptr<const ViewPass>> givenBack_;
  std::vector<Image> keptFinals_;  // the render thread's
  std::atomic<int> abandoned_{0}, starts_{0};
  std::thread thread_;  // last: it starts once the rest is made
};
