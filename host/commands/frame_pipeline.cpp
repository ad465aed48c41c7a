#include "frame_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <new>

#include "block_cache.h"
#include "effects.h"
#include "frame_exr.h"
#include "frame_files.h"
#include "frame_memory.h"
#include "id_pictures.h"
#include "sync.h"
#include "task_queue.h"

namespace {

// Frames in flight stay within this, so that a 32-bit host keeps room for the rest.
constexpr size_t kInFlightBudget = size_t(512) << 20;
// One frame renders while the files of the one before are written: more in flight let the files
// fall further behind in fresh memory, and were no faster.
constexpr int kMostInFlight = 2;

std::string PixelsPerId(const GBuffer& gbuffer, std::set<int>* ids) {
  std::map<int, int> counts;
  for (int y = 0; y < gbuffer.Height(); ++y)
    for (int x = 0; x < gbuffer.Width(); ++x) ++counts[gbuffer.Id(x, y)];
  std::string text;
  for (const auto& c : counts) {
    text += (text.empty() ? "" : ", ") + std::to_string(c.first) + ": " + std::to_string(c.second);
    ids->insert(c.first);
  }
  return text;
}

// One frame on its way to disk: its buffers, the pictures made from them, and the tasks that
// have yet to finish.
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct FrameJob {
  Clock::time_point started, renderedAt, writtenAt;
  RenderedFrame rendered;
  Image final;
  FinishedFrame report;
  Picture8 beauty, ids, finalPicture;

  Mutex mutex;
  ConditionVariable done;
  int pending = 0;  // tasks posted and not yet finished: a task counts once it is queued
  bool failed = false;
  Failure failure;

  bool Done() {
    std::lock_guard<Mutex> lock(mutex);
    return pending == 0;
  }
  void Wait() {
    std::unique_lock<Mutex> lock(mutex);
    done.wait(lock, [this] { return pending == 0; });
  }
  // The same, this thread running the tasks that wait in `queue` meanwhile, its own among them:
  // a frame that holds the next one back is written sooner than by the helpers alone.
  void WaitHelping(TaskQueue& queue) {
    for (;;) {
      if (Done()) return;
      if (queue.RunOne()) continue;
      std::unique_lock<Mutex> lock(mutex);
      // Woken by the last task, or after a while to look for new ones.
      if (done.wait_for(lock, std::chrono::milliseconds(1), [this] { return pending == 0; }))
        return;
    }
  }
};

class FrameWriter {
 public:
  FrameWriter(Scene& scene, const FrameOutput& output, TaskQueue& queue)
      : scene_(scene), output_(output), queue_(queue) {}

  // Posts the frame's files; the job must live until its Wait returns.
  void Start(FrameJob* job, bool lastFrame) {
    int frame = job->report.frame;
    // The EXR takes longest and needs the final image: the effects go first, the EXR starts as
    // soon as they are done, and the final PNG follows on this thread. The three other PNGs
    // need only the render.
    Post(job, [this, job, frame, lastFrame](Failure* f) {
      Clock::time_point effects = Clock::now();
      job->final =
          ApplyEffects(scene_.effects, job->rendered.beauty, job->rendered.gbuffer, &queue_);
      job->report.effectsSeconds = SecondsSince(effects);
      // Ahead of the next frame's tiles that wait: the EXR is what frees the frame's place in
      // flight, and behind them it would start only once that frame is rendered.
      PostFirst(job, [this, job, frame, lastFrame](Failure* f) {
        const RenderedFrame& r = job->rendered;
        ExrWriting writing{output_.exrCompression, output_.exrZlibLevel, &queue_, exrScratch_,
                           lastFrame ? output_.helpersDone : nullptr};
        return WriteFrameExr(File(FrameFileKind::kExr, frame),
                             {&r.beauty, &job->final, &r.gbuffer, r.matteKeys.get(), &scene_,
                              &r.camera, frame, output_.mattes, writing},
                             f);
      });
      job->finalPicture = ToSrgb(job->final, 3);
      return WritePng(File(FrameFileKind::kFinal, frame), job->finalPicture, f);
    });
    Post(job, [this, job, frame](Failure* f) {
      job->beauty = ToSrgb(job->rendered.beauty, 3);
      return WritePng(File(FrameFileKind::kBeauty, frame), job->beauty, f);
    });
    Post(job, [this, job, frame](Failure* f) {
      job->report.pixelsPerId = PixelsPerId(job->rendered.gbuffer, &job->report.ids);
      return WritePng(File(FrameFileKind::kId, frame), IdGrey(job->rendered.gbuffer), f);
    });
    Post(job, [this, job, frame](Failure* f) {
      job->ids = IdFalseColour(job->rendered.gbuffer);
      return WritePng(File(FrameFileKind::kIds, frame), job->ids, f);
    });
  }

  // The first frame whose files failed, INT_MAX while none has.
  int FailedFrame() const { return failedFrame_.load(); }

 private:
  std::string File(FrameFileKind kind, int frame) const {
    return FrameFilePath(output_.folder, kind, frame);
  }

  // The EXR is posted by the effects task, which may fail before it does: each task is counted
  // as it is posted, never ahead, or a frame would wait for a task that never comes.
  template <typename Body>
  void Post(FrameJob* job, Body body) {
    Add(job, body, false);
  }
  template <typename Body>
  void PostFirst(FrameJob* job, Body body) {
    Add(job, body, true);
  }
  template <typename Body>
  void Add(FrameJob* job, Body body, bool first) {
    {
      std::lock_guard<Mutex> lock(job->mutex);
      ++job->pending;
    }
    try {
      Queue(job, body, first);
    } catch (...) {  // TaskQueue::Post throws only when the task was not queued
      std::lock_guard<Mutex> lock(job->mutex);
      --job->pending;
      throw;
    }
  }

  template <typename Body>
  void Queue(FrameJob* job, Body body, bool first) {
    auto task = [this, job, body] {
      int frame = job->report.frame;
      Failure failure;
      bool ok = true;
      if (frame > FailedFrame()) {
        ok = true;  // an earlier frame failed: this one is not written
      } else {
        try {
          ok = body(&failure);
        } catch (const std::bad_alloc&) {
          ok = Fail(&failure, ExitCode::kEnvironmentFailed, "out of memory");
        }
      }
      if (!ok) {
        int seen = failedFrame_.load();
        while (frame < seen && !failedFrame_.compare_exchange_weak(seen, frame)) {
        }
      }
      std::lock_guard<Mutex> lock(job->mutex);
      if (!ok && !job->failed) job->failed = true, job->failure = failure;
      if (--job->pending == 0) {
        job->writtenAt = Clock::now();
        job->done.notify_all();
      }
    };
    first ? queue_.PostFirst(task) : queue_.Post(task);
  }

  Scene& scene_;
  FrameOutput output_;
  std::atomic<int> failedFrame_{INT_MAX};
  TaskQueue& queue_;
  std::shared_ptr<ExrScratch> exrScratch_ = MakeExrScratch();
};

}  // namespace

size_t FrameBytesInFlight(const Scene& scene, const GBufferLayout& layout) {
  return FrameBytes({scene.width, scene.height, scene.samples, layout});
}

int FramesInFlightFor(const Scene& scene, const GBufferLayout& layout, int threads) {
  return FramesInFlight(FrameBytesInFlight(scene, layout), threads, kInFlightBudget);
}

int FramesInFlight(size_t frameBytes, int threads, size_t budget) {
  size_t fit = frameBytes > 0 ? budget / frameBytes : size_t(kMostInFlight);
  size_t most = size_t(std::min(std::max(threads, 1), kMostInFlight));
  return static_cast<int>(std::max<size_t>(1, std::min(fit, most)));
}

bool RenderAndWriteFrames(Renderer& renderer, Scene& scene, int first, int last,
                          const FrameOutput& output, const FrameFinished& finished,
                          Failure* failure) {
  int inFlight = FramesInFlightFor(scene, renderer.Layout(), renderer.Threads());
  // A frame's pictures and files take the blocks that the frames before gave back; once the
  // last frame is rendered, blocks freed are of no more use and go as they are freed, rather
  // than all at once at the end.
  BlockCache blocks(output.keptBlocks);
  std::deque<std::unique_ptr<FrameJob>> jobs;
  FrameWriter writer(scene, output, renderer.Helpers());
  // The helpers outlive this call: however it returns, every task posted for a frame has
  // finished before its job and the writer go.
  struct WaitForTasks {
    std::deque<std::unique_ptr<FrameJob>>& jobs;
    ~WaitForTasks() {
      for (auto& job : jobs) job->Wait();
    }
  } waitForTasks{jobs};

  bool lastRendered = false;
  auto finishOldest = [&] {
    FrameJob& job = *jobs.front();
    job.WaitHelping(renderer.Helpers());
    if (job.failed) {
      *failure = job.failure;
      failure->message =
          "frame " + std::to_string(job.report.frame) + " not written: " + failure->message;
      return false;
    }
    using Seconds = std::chrono::duration<double>;
    job.report.seconds = Seconds(job.writtenAt - job.started).count();
    job.report.renderSeconds = Seconds(job.renderedAt - job.started).count();
    job.report.writeSeconds = Seconds(job.writtenAt - job.renderedAt).count();
    if (output.sheetPictures)
      job.report.sheetPictures = {std::move(job.beauty), std::move(job.ids),
                                  std::move(job.finalPicture)};
    if (!finished(job.report, failure)) return false;
    // Once the last frame is rendered, buffers given back would wait to be freed all at once
    // at the end; freed with their frame, they go while the later frames' files are written.
    if (!lastRendered) renderer.Recycle(std::move(job.rendered));
    jobs.pop_front();
    return true;
  };

  for (int frame = first; frame <= last && writer.FailedFrame() == INT_MAX; ++frame) {
    // Frames whose files are written are done with now, in order: their lines come as soon as
    // they can, and their buffers go to the frame about to be rendered rather than new ones.
    while (!jobs.empty() && jobs.front()->Done())
      if (!finishOldest()) return false;
    while (static_cast<int>(jobs.size()) >= inFlight)
      if (!finishOldest()) return false;
    auto job = std::make_unique<FrameJob>();
    job->started = Clock::now();
    job->rendered = renderer.Render(scene, frame);
    job->renderedAt = Clock::now();
    job->report.frame = frame;
    job->report.renderSeconds = job->rendered.seconds;
    lastRendered = frame == last;
    if (lastRendered) blocks.KeepNoMore();
    jobs.push_back(std::move(job));
    // The files take the helpers that are free now; the next frame's tiles go before the files
    // that wait, and take the rest as they come free.
    writer.Start(jobs.back().get(), lastRendered);
  }
  while (!jobs.empty())
    if (!finishOldest()) return false;
  return true;
}
