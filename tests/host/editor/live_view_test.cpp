// The editor's render view through its windows: its passes, its restart on every change made in
// the editor, its stop button, and its finished frame against host render's pictures.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "class_directory.h"
#include "effects.h"
#include "fixtures/control_input.h"
#include "host/run_host.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "id_pictures.h"
#include "live_view.h"
#include "material_editor.h"
#include "open_scene.h"
#include "png_file.h"
#include "renderer.h"
#include "resource.h"
#include "scene.h"
#include "scene_file.h"
#include "param_block.h"
#include "texmap.h"
#include "texture/orvanti_param_block.h"
#include "window_capture.h"

namespace {

// The demo's look, small, with the threshold unkeyed so that an edit changes it everywhere.
std::string SceneText(int width, int height, int samples) {
  return R"({
  "image": {"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "samples": )" + std::to_string(samples) + R"(},
  "frames": {"start": 0, "end": 3},
  "background": [0.015, 0.018, 0.03],
  "camera": {"position": [0, 1.6, 6.2], "target": [0, 0.95, 0], "fov": 34},
  "lights": [{"position": [-4, 6, 5], "color": [1, 0.96, 0.9], "intensity": 0.95}],
  "textures": {
    "pattern": {"class": "Checker", "params": {"tiling": 8}},
    "regions": {"class": "Noise", "params": {"size": 0.35, "octaves": 3, "seed": 7}},
    "tagger": {"class": "Orvanti",
               "params": {"map": "pattern", "mask": "regions", "MaterialID": 5, "Threshold": 0.58}}
  },
  "materials": {"painted": {"class": "Standard", "effectsChannel": 2,
                            "params": {"diffuseMap": "tagger"}}},
  "objects": [
    {"name": "floor", "shape": "plane", "size": [12, 12]},
    {"name": "ball", "shape": "sphere", "center": [0, 1.1, 0], "radius": 1.1, "material": "painted"}
  ],
  "ids": {"2": "painted surface", "5": "tagged"},
  "effects": [{"type": "glow", "id": 5, "color": [1, 0.55, 0.1], "size": 6, "intensity": 0.8}]
}
)";
}

// The three pictures that host render writes of a frame, made here from a render of our own.
struct FramePictures {
  Picture8 beauty, final, ids;
};

FramePictures PicturesOf(Scene& scene, int frame) {
  RenderedFrame rendered = RenderFrame(scene, frame, RenderOptions());
  Image final = ApplyEffects(scene.effects, rendered.beauty, rendered.gbuffer);
  return {ToSrgb(rendered.beauty, 3), ToSrgb(final, 3), IdFalseColour(rendered.gbuffer)};
}

// Where two pictures differ first, or "" when they are the same to the byte.
std::string FirstDifference(const Picture8& a, const Picture8& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels)
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  for (size_t i = 0; i < a.bytes.size(); ++i)
    if (a.bytes[i] != b.bytes[i]) {
      size_t pixel = i / a.channels;
      return "pixel " + std::to_string(pixel % a.width) + ", " + std::to_string(pixel / a.width) +
             ": " + std::to_string(a.bytes[i]) + " against " + std::to_string(b.bytes[i]);
    }
  return "";
}

class LiveViewTest : public testing::Test {
 protected:
  void Open(int width, int height, int samples) {
    ASSERT_TRUE(scratch.Created());
    path = JoinPath(scratch.Path(), "scene.json");
    WriteFile(path, SceneText(width, height, samples));
    opened.reset(new OpenedScene);
    Failure failure;
    ASSERT_TRUE(opened->Open(path, stderr, &failure, SceneUse::kWriteBack)) << failure.message;
    OfferClassesToPanels(&opened->directory);
    Failure error;
    ASSERT_TRUE(editor.OpenScene(&opened->scene, &opened->file, opened->scene.FindTexture("tagger"),
                                 &error))
        << error.message;
    // Through the View menu, as a person opens it.
    PostMessageA(editor.Window(), WM_COMMAND, MaterialEditor::kLiveView, 0);
    editor.PumpMessages();
    ASSERT_NE(editor.Live(), nullptr);
    ASSERT_NE(editor.Live()->Window(), nullptr);
  }

  void TearDown() override {
    editor.Close();
    OfferClassesToPanels(nullptr);
  }

  LiveView& View() { return *editor.Live(); }

  // Handles messages until `done` holds, for at most 60 s.
  template <typename Done>
  bool PumpUntil(Done done) {
    DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > 60000) return false;
      editor.PumpMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    editor.PumpMessages();
    return true;
  }
  bool WaitFinished() {
    return PumpUntil([this] { return View().Finished(); });
  }

  void TypeThreshold(const char* value) {
    TypeInto(GetDlgItem(editor.FirstPage(), IDC_THRESH_EDIT), value);
    editor.PumpMessages();
  }

  // 1, 2, ... to the scene's last pass: each shown, in order.
  std::vector<int> EveryPass() {
    std::vector<int> numbers;
    for (size_t i = 0; i < ProgressiveRender::Passes(opened->scene).size(); ++i)
      numbers.push_back(static_cast<int>(i) + 1);
    return numbers;
  }

  Picture8 ViewShows(ViewShows shows) {
    return ViewPicture(*View().Shown(), shows, MatteType::kId, {});
  }

  TempFolder scratch;
  std::string path;
  std::unique_ptr<OpenedScene> opened;
  MaterialEditor editor;
};

TEST(ViewPasses, AQuarterThenHalfAndWholeWhileTheyCostATenthOfTheLast) {
  struct Case {
    int width, height, samples;
    std::vector<FramePass> passes;
  };
  const Case cases[] = {
      {320, 240, 4, {{80, 60, 1}, {320, 240, 4}}},
      {320, 240, 11, {{80, 60, 1}, {320, 240, 11}}},
      {320, 240, 12, {{80, 60, 1}, {160, 120, 1}, {320, 240, 12}}},
      {320, 240, 16, {{80, 60, 1}, {160, 120, 1}, {320, 240, 16}}},
      {320, 240, 64, {{80, 60, 1}, {160, 120, 1}, {320, 240, 1}, {320, 240, 64}}},
      {321, 7, 16, {{81, 2, 1}, {161, 4, 1}, {321, 7, 16}}},
      {64, 48, 1, {{16, 12, 1}, {64, 48, 1}}},
      {3, 2, 1, {{1, 1, 1}, {3, 2, 1}}},  // the first pass however much it costs
      {1, 1, 4, {{1, 1, 1}, {1, 1, 4}}},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.width = c.width, scene.height = c.height, scene.samples = c.samples;
    std::vector<FramePass> passes = ProgressiveRender::Passes(scene);
    ASSERT_EQ(passes.size(), c.passes.size()) << c.width << "x" << c.height;
    for (size_t i = 0; i < passes.size(); ++i)
      EXPECT_TRUE(passes[i] == c.passes[i])
          << c.width << "x" << c.height << " pass " << i + 1 << ": " << passes[i].width << "x"
          << passes[i].height << " " << passes[i].samples;
  }
}

// The renderer leaves a frame at its first tile once its generation has moved on.
TEST(ViewPasses, AStoppedFrameIsLeftUnfinished) {
  Scene scene;
  scene.width = 64, scene.height = 64;
  scene.Update(0);
  Renderer renderer(RenderOptions{});
  std::atomic<unsigned> generation{1};
  RenderedFrame frame;
  EXPECT_TRUE(renderer.RenderUpdated(scene, 0, FramePass::Full(scene), {&generation, 1}, &frame));
  EXPECT_FALSE(renderer.RenderUpdated(scene, 0, FramePass::Full(scene), {&generation, 0}, &frame));
}

// After a threshold typed into the rollup, the finished view is host render's frame of the
// scene saved with that threshold, beauty, final and ids, to the byte; the window paints it.
TEST_F(LiveViewTest, AfterAThresholdChangeTheFinishedViewIsHostRendersFrame) {
  Open(96, 72, 4);
  ASSERT_TRUE(WaitFinished()) << View().PassText();
  Picture8 before = ViewShows(ViewShows::kFinal);
  TypeThreshold("0.3");
  ASSERT_TRUE(WaitFinished()) << View().PassText();
  EXPECT_EQ(View().Render().ShownSinceStart(), EveryPass());
  EXPECT_NE(View().PassText().find("pass 2 of 2 (96x72, 4 samples), finished"), std::string::npos)
      << View().PassText();
  EXPECT_EQ(WindowText(GetDlgItem(View().Window(), LiveView::kPassLabel)), View().PassText());

  std::string saved = JoinPath(scratch.Path(), "saved.json");
  Failure error;
  ASSERT_TRUE(editor.SaveAs(saved, &error)) << error.message;
  std::string out = JoinPath(scratch.Path(), "render");
  RunResult run = RunHost("render \"" + saved + "\" --out \"" + out + "\" --frames 0-0",
                          scratch.Path());
  ASSERT_EQ(run.exitCode, 0) << run.problem << run.err;
  struct Kind {
    const char* file;
    ::ViewShows shows;
  };
  for (Kind kind : {Kind{"beauty_0000.png", ViewShows::kBeauty},
                    Kind{"final_0000.png", ViewShows::kFinal},
                    Kind{"ids_0000.png", ViewShows::kIds}}) {
    Picture8 png;
    Failure failure;
    ASSERT_TRUE(ReadPng(JoinPath(out, kind.file), &png, &failure)) << failure.message;
    EXPECT_EQ(FirstDifference(ViewShows(kind.shows), png), "") << kind.file;
  }
  EXPECT_NE(FirstDifference(ViewShows(ViewShows::kFinal), before), "")
      << "the threshold moved the tagged region";

  // What the window shows at zoom 1, read back from the screen.
  Picture8 window;
  ASSERT_TRUE(CaptureWindow(View().Window(), &window));
  const Picture8& shown = View().Picture();
  POINT origin = View().PixelToClient(0, 0);
  for (int y = 0; y < shown.height; y += 7)
    for (int x = 0; x < shown.width; x += 5)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(window.At(origin.x + x, origin.y + y)[c], const_cast<Picture8&>(shown).At(x, y)[c])
            << "pixel " << x << ", " << y;
}

// A change while the view refines restarts it from the coarsest pass; no pass of the old value
// comes after, and the finished view is the new value's frame alone.
TEST_F(LiveViewTest, AChangeWhileRefiningStartsAgainAndNeverMixes) {
  // Four passes, the last of 64 samples a pixel: the change must come while one is still to do,
  // and a busy machine can leave the test's thread waiting while a short last pass finishes.
  Open(640, 480, 64);
  // Told after the view: by then the view's workers must have stopped, the value not yet set.
  struct AfterTheView : EditorDocument::Listener {
    LiveView* view;
    Texmap* tagger;
    std::vector<bool> runningWhenChanging;
    std::vector<float> thresholdWhenChanging;
    void DocumentChanged(EditorDocument::Change change) override {
      if (change != EditorDocument::kChanging) return;
      runningWhenChanging.push_back(view->Render().Running());
      thresholdWhenChanging.push_back(tagger->GetParamBlock(0)->GetFloat(Threshold, 0));
    }
  } after;
  after.view = &View();
  after.tagger = opened->scene.FindTexture("tagger");
  editor.Document().AddListener(&after);
  // Removed however the test ends: a listener left behind would be told of the next change.
  struct Unlisten {
    EditorDocument& document;
    EditorDocument::Listener* listener;
    ~Unlisten() { document.RemoveListener(listener); }
  } unlisten{editor.Document(), &after};
  ASSERT_TRUE(PumpUntil([this] { return View().PassesShown() > 0; }));
  ASSERT_FALSE(View().Finished()) << "the test wants a change before the last pass";
  ASSERT_TRUE(View().Render().Running());
  TypeThreshold("0.3");
  TypeThreshold("0.7");
  EXPECT_EQ(after.runningWhenChanging, (std::vector<bool>{false, false}));
  EXPECT_EQ(after.thresholdWhenChanging, (std::vector<float>{0.58f, 0.3f}));
  ASSERT_TRUE(WaitFinished()) << View().PassText();
  EXPECT_EQ(View().Render().ShownSinceStart(), EveryPass());
  FramePictures expected = PicturesOf(opened->scene, 0);
  EXPECT_EQ(FirstDifference(ViewShows(ViewShows::kFinal), expected.final), "");
  EXPECT_EQ(FirstDifference(ViewShows(ViewShows::kIds), expected.ids), "");
}

// The frame slider, a texture assigned at the rollup's button's place and an undo each restart
// the view, once, though the reference graph tells the change more than once; a refused change
// and an undo of nothing leave it where it was.
TEST_F(LiveViewTest, EveryChangeInTheEditorRestartsTheView) {
  Open(64, 48, 4);
  ASSERT_TRUE(WaitFinished());
  int starts = View().Render().Starts();
  auto check = [this, &starts](const char* what, int frame) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(WaitFinished()) << View().PassText();
    EXPECT_EQ(View().Render().Starts(), starts + 1) << "the render's starts for one change";
    starts = View().Render().Starts();
    EXPECT_EQ(View().Shown()->frame, frame);
    EXPECT_EQ(View().Render().ShownSinceStart(), EveryPass());
    FramePictures expected = PicturesOf(opened->scene, frame);
    EXPECT_EQ(FirstDifference(ViewShows(ViewShows::kFinal), expected.final), "");
  };
  HWND slider = GetDlgItem(editor.Window(), MaterialEditor::kFrameSlider);
  SendMessageA(slider, TBM_SETPOS, TRUE, 2);
  SendMessageA(editor.Window(), WM_HSCROLL, SB_THUMBPOSITION, reinterpret_cast<LPARAM>(slider));
  check("the frame slider", 2);

  TypeThreshold("0.2");
  check("an edit", 2);
  PostMessageA(editor.Window(), WM_COMMAND, MaterialEditor::kUndo, 0);
  editor.PumpMessages();
  check("an undo", 2);

  // The Orvanti texture's mask assigned the checker in place of the noise, as its button does.
  Texmap* tagger = opened->scene.FindTexture("tagger");
  ASSERT_TRUE(editor.ParamChanging(tagger->GetParamBlock(0), mask));
  ASSERT_TRUE(tagger->GetParamBlock(0)->SetValue(mask, 0, opened->scene.FindTexture("pattern")));
  editor.PumpMessages();
  check("a texture assigned", 2);

  // Undo with nothing to undo is told as a change to come; none comes, and the view goes on.
  PostMessageA(editor.Window(), WM_COMMAND, MaterialEditor::kUndo, 0);
  PostMessageA(editor.Window(), WM_COMMAND, MaterialEditor::kUndo, 0);
  editor.PumpMessages();
  ASSERT_TRUE(WaitFinished()) << View().PassText();
  EXPECT_EQ(View().Render().Starts(), starts) << "an undo of nothing started the render again";
}

// Stop halts the passes where they are, Render goes on to the finished frame; a change while
// stopped is rendered from the first pass once Render is pressed.
TEST_F(LiveViewTest, StopHaltsTheViewAndRenderGoesOn) {
  Open(320, 240, 16);
  HWND stop = GetDlgItem(View().Window(), LiveView::kStopButton);
  ASSERT_TRUE(PumpUntil([this] { return View().PassesShown() > 0; }));
  SendMessageA(stop, BM_CLICK, 0, 0);
  editor.PumpMessages();
  EXPECT_EQ(WindowText(stop), "Render");
  EXPECT_FALSE(View().Render().Running());
  int shown = View().PassesShown();
  Sleep(200);
  editor.PumpMessages();
  EXPECT_EQ(View().PassesShown(), shown) << "no pass after Stop";
  EXPECT_NE(View().PassText().find("stopped"), std::string::npos) << View().PassText();

  TypeThreshold("0.3");
  EXPECT_NE(View().PassText().find("stopped: the scene has changed"), std::string::npos)
      << View().PassText();
  EXPECT_FALSE(View().Render().Running());
  SendMessageA(stop, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFinished()) << View().PassText();
  EXPECT_EQ(WindowText(stop), "Stop");
  EXPECT_EQ(View().Render().ShownSinceStart(), EveryPass());
  FramePictures expected = PicturesOf(opened->scene, 0);
  EXPECT_EQ(FirstDifference(ViewShows(ViewShows::kFinal), expected.final), "");
}

// Zoom keeps the pixel under the cursor where it is; a pan moves the frame by what it says.
TEST_F(LiveViewTest, ZoomAboutTheCursorAndPan) {
  Open(96, 72, 1);
  ASSERT_TRUE(WaitFinished());
  POINT about = View().PixelToClient(30, 20);
  int x = -1, y = -1;
  for (int zoom : {1, 2, -1, 0}) {
    View().SetZoom(zoom, about);
    EXPECT_EQ(View().ZoomExponent(), zoom);
    ASSERT_TRUE(View().ClientToPixel(about, &x, &y)) << "zoom " << zoom;
    EXPECT_EQ(x, 30) << "zoom " << zoom;
    EXPECT_EQ(y, 20) << "zoom " << zoom;
  }
  POINT before = View().PixelToClient(10, 10);
  View().PanBy(7, -3);
  POINT after = View().PixelToClient(10, 10);
  EXPECT_EQ(after.x - before.x, 7);
  EXPECT_EQ(after.y - before.y, -3);
  RECT area = View().PictureArea();
  EXPECT_FALSE(View().ClientToPixel(POINT{area.left - 1, area.top}, &x, &y));
}

// A click on a tagged pixel names the tag with its coverage, and the object and material;
// Ctrl+click picks the tag, the overlay marks it, and the View menu copies it quoted.
TEST_F(LiveViewTest, AClickNamesThePixelsMattesAndCtrlClickPicks) {
  Open(96, 72, 4);
  ASSERT_TRUE(WaitFinished());
  const GBuffer& g = View().Shown()->rendered.gbuffer;
  int tx = -1, ty = -1;
  for (int y = 0; y < g.Height() && tx < 0; ++y)
    for (int x = 0; x < g.Width() && tx < 0; ++x)
      if (g.Coverage(x, y, 5) == 1.0f) tx = x, ty = y;
  ASSERT_GE(tx, 0) << "the scene tags some pixels wholly";
  POINT at = View().PixelToClient(tx, ty);
  HWND window = View().Window();
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  editor.PumpMessages();
  std::string status = WindowText(GetDlgItem(window, LiveView::kStatusLine));
  EXPECT_NE(status.find("id 5 \"tagged\" 100%"), std::string::npos) << status;
  EXPECT_NE(status.find("object \"ball\" 100%"), std::string::npos) << status;
  EXPECT_NE(status.find("material \"painted\" 100%"), std::string::npos) << status;

  View().SetShows(ViewShows::kPicked);
  Picture8 unpicked = View().Picture();
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(at.x, at.y));
  editor.PumpMessages();
  EXPECT_EQ(View().PickedNames(), (std::vector<std::string>{"tagged"}));
  // The overlay's colour over the final picture where the tag covers the pixel wholly.
  const unsigned char* was = unpicked.At(tx, ty);
  const unsigned char* now = const_cast<Picture8&>(View().Picture()).At(tx, ty);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(now[c], was[c] * (1 - kPickedOpacity) + kPickedColour[c] * kPickedOpacity, 0.51)
        << "channel " << c;

  SendMessageA(window, WM_COMMAND, LiveView::kCopyPicked, 0);
  ASSERT_TRUE(OpenClipboard(window));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::wstring copied = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
  if (data) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_TRUE(copied == L"\"tagged\"") << "the clipboard holds what was copied";
}

// Two ids picked and copied: host matte takes the text and pulls from host render's EXR the
// matte that the view's G-buffer gives for those ids.
TEST_F(LiveViewTest, TheCopiedNamesPullTheSameMatteFromTheFramesExr) {
  Open(96, 72, 4);
  ASSERT_TRUE(WaitFinished());
  const GBuffer& g = View().Shown()->rendered.gbuffer;
  HWND window = View().Window();
  for (int id : {5, 2}) {
    int tx = -1, ty = -1;
    for (int y = 0; y < g.Height() && tx < 0; ++y)
      for (int x = 0; x < g.Width() && tx < 0; ++x)
        if (g.RanksOf(MatteType::kId, x, y)[0].key == id) tx = x, ty = y;
    ASSERT_GE(tx, 0) << "id " << id;
    POINT at = View().PixelToClient(tx, ty);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(at.x, at.y));
  }
  editor.PumpMessages();
  EXPECT_EQ(View().PickedText(), "\"tagged\", \"painted surface\"");

  std::string out = JoinPath(scratch.Path(), "render");
  RunResult run =
      RunHost("render \"" + path + "\" --out \"" + out + "\" --frames 0-0", scratch.Path());
  ASSERT_EQ(run.exitCode, 0) << run.problem << run.err;
  std::string png = JoinPath(scratch.Path(), "picked.png"), quoted;
  for (char c : View().PickedText()) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  run = RunHost("matte \"" + JoinPath(out, "frame_0000.exr") + "\" --type id --names \"" + quoted +
                    "\" --out \"" + png + "\"",
                scratch.Path());
  ASSERT_EQ(run.exitCode, 0) << run.problem << run.err;
  Picture8 matte;
  Failure failure;
  ASSERT_TRUE(ReadPng(png, &matte, &failure)) << failure.message;
  ASSERT_EQ(matte.width, g.Width());
  ASSERT_EQ(matte.height, g.Height());
  int covered = 0;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      float v = std::min(1.0f, g.Coverage(x, y, 5) + g.Coverage(x, y, 2));
      int expected = static_cast<int>(v * 255.0f + 0.5f);
      covered += expected > 0;
      ASSERT_EQ(matte.At(x, y)[0], expected) << "pixel " << x << ", " << y;
    }
  EXPECT_GT(covered, 0);
}

}  // namespace
