#include "edit_command.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "bitmap_manager.h"
#include "class_directory.h"
#include "command_help.h"
#include "committed_memory.h"
#include "frame_memory.h"
#include "live_view.h"
#include "material_editor.h"
#include "matte_name_list.h"
#include "open_scene.h"
#include "png_file.h"
#include "progressive_render.h"
#include "scene.h"
#include "scene_geometry.h"
#include "texmap.h"
#include "texture_memory_option.h"
#include "window_capture.h"

namespace {

struct EditArgs {
  std::string scene, texture, screenshot, frame, pick;
  bool live = false;
  size_t textureMemory = 0;  // 0: not given, the default for the render view's frames
};

bool Parse(const std::vector<std::string>& args, EditArgs* parsed, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--live") {
      parsed->live = true;
    } else if (a == "--texture-memory") {
      if (i + 1 == args.size()) return *error = a + " needs a value", false;
      if (!ParseTextureMemory(args[++i], &parsed->textureMemory, error)) return false;
    } else if (a == "--texture" || a == "--screenshot" || a == "--frame" || a == "--pick") {
      if (i + 1 == args.size()) {
        *error = a + " needs a value";
        return false;
      }
      (a == "--texture"  ? parsed->texture
       : a == "--frame"  ? parsed->frame
       : a == "--pick"   ? parsed->pick
                         : parsed->screenshot) = args[++i];
    } else if (a.rfind("--", 0) == 0) {
      *error = "unknown option " + a;
      return false;
    } else if (parsed->scene.empty()) {
      parsed->scene = a;
    } else {
      *error = "one scene file only, not also " + a;
      return false;
    }
  }
  if (parsed->scene.empty()) return *error = "no scene file given", false;
  if (!parsed->pick.empty() && !parsed->live)
    return *error = "--pick picks mattes in the render view: give --live too", false;
  // The editor writes PNG only; a picture named otherwise would hold bytes its name belies.
  const std::string& shot = parsed->screenshot;
  std::string ext = shot.size() >= 4 ? shot.substr(shot.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!shot.empty() && ext != ".png")
    return *error = "--screenshot " + shot + ": the picture is written as PNG; name it FILE.png",
           false;
  return true;
}

bool ParseFrame(const std::string& text, const Scene& scene, int* frame, std::string* error) {
  char* end = nullptr;
  // strtol stops at the first character it cannot use, so "12x" leaves end at the x and is
  // refused. Empty text would pass that test with value 0, so it has a test of its own. The range
  // is compared as long, before the value is narrowed to int.
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < scene.frameStart || value > scene.frameEnd) {
    *error = "--frame " + text + " is not a frame of the scene, which runs from " +
             std::to_string(scene.frameStart) + " to " + std::to_string(scene.frameEnd);
    return false;
  }
  *frame = static_cast<int>(value);
  return true;
}

// The texture that the user most likely came for: the first of the product's class.
Texmap* FirstOrvantiTexture(const Scene& scene) {
  for (const NamedTexture& t : scene.textures) {
    CStr name;
    t.map->GetClassName(name);
    if (std::string(name.data()) == "Orvanti") return t.map;
  }
  // front() needs at least one texture; RunEdit turns away a scene without any before it calls
  // this.
  return scene.textures.front().map;
}

// The editor's window with the render view's to its right, their tops level.
Picture8 SideBySide(const Picture8& left, const Picture8& right) {
  constexpr int kGap = 8;
  Picture8 both(left.width + kGap + right.width, std::max(left.height, right.height), 3);
  auto put = [&both](const Picture8& part, int x0) {
    for (int y = 0; y < part.height; ++y)
      std::copy(&part.bytes[size_t(y) * part.width * 3], &part.bytes[size_t(y + 1) * part.width * 3],
                both.At(x0, y));
  };
  put(left, 0);
  put(right, left.width + kGap);
  return both;
}

// Handles the windows' messages until the render view's last pass is on screen.
bool WaitForFinishedView(MaterialEditor& editor, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    editor.PumpMessages();
    LiveView* view = editor.Live();
    if (!view || !view->Window()) return false;
    if (view->Finished()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// What the editor's list offers: the scene's textures and materials, and each placed model's
// materials, a line each as the list shows them.
void PrintEntries(FILE* out, const std::string& scenePath, const EditorDocument& document) {
  std::vector<EditorDocument::Entry> entries = document.Entries();
  std::fprintf(out, "editor: %s lists %u textures and materials:\n", scenePath.c_str(),
               static_cast<unsigned>(entries.size()));
  for (const EditorDocument::Entry& entry : entries)
    std::fprintf(out, "  %s\n", entry.label.c_str());
}

// The texture cache's budget once the scene is open: the one given, or what the render view's
// frames leave, as host render counts its own (the view may open at any time, from the menu
// too). False with *failure when the budget given does not fit beside the view's frames.
bool SetEditorTextureMemory(const Scene& scene, size_t given, size_t sceneBytes,
                            const std::string& scenePath, Failure* failure) {
  FrameShape shape = ProgressiveRender::FullShape(scene);
  int frames = ProgressiveRender::kFramesHeld;
  size_t meshBytes = SceneMeshBytes(scene);
  // A frame too large alone is the view's to meet (it shows what it could render); a budget
  // that the person chose is refused only when it is what does not fit.
  std::string tooLarge = RenderMemoryProblem(shape, frames, 0, meshBytes, given, sceneBytes);
  if (given && !tooLarge.empty() &&
      RenderMemoryProblem(shape, frames, 0, meshBytes, 0, sceneBytes).empty()) {
    *failure = {ExitCode::kEnvironmentFailed, scenePath + ": the render view's " + tooLarge};
    return false;
  }
  TheManager->SetTextureMemory(
      given ? given : DefaultTextureMemory(shape, frames, 0, meshBytes, sceneBytes));
  return true;
}

// Withdraws the directory's classes from the panels however the command ends.
struct ClassOffer {
  explicit ClassOffer(const ClassDirectory* directory) { OfferClassesToPanels(directory); }
  ~ClassOffer() { OfferClassesToPanels(nullptr); }
};

}  // namespace

ExitCode RunEdit(const std::vector<std::string>& args, FILE* out, FILE* err) {
  EditArgs parsed;
  std::string error;
  if (!Parse(args, &parsed, &error)) {
    std::fprintf(err, "host edit: %s\n%s", error.c_str(), CommandUsage("edit").c_str());
    return ExitCode::kCommandLineWrong;
  }

  // Before the scene opens, since its pictures may go into the texture cache as it does.
  TheManager->SetTextureMemory(parsed.textureMemory ? parsed.textureMemory : kDefaultTextureMemory);
  OpenedScene opened;
  Failure failure;
  size_t committedBefore = CommittedBytes();
  if (!opened.Open(parsed.scene, err, &failure, SceneUse::kWriteBack))
    return Report(err, failure, "edit");
  if (!SetEditorTextureMemory(opened.scene, parsed.textureMemory,
                              SceneHeldBytes(opened.scene, committedBefore), parsed.scene,
                              &failure))
    return Report(err, failure, "edit");
  // The editor saves the scene back: objects of a missing class go as they came.
  opened.WarnOfMissingClasses(err);
  ClassOffer offer(&opened.directory);
  Scene& scene = opened.scene;
  if (scene.textures.empty())
    return Report(err, {ExitCode::kInputWrong, parsed.scene + ": the scene has no texture to edit"},
                  "edit");
  int frame = scene.frameStart;
  if (!parsed.frame.empty() && !ParseFrame(parsed.frame, scene, &frame, &error))
    return Report(err, {ExitCode::kCommandLineWrong, parsed.scene + ": " + error}, "edit");
  Texmap* texture = FirstOrvantiTexture(scene);
  if (!parsed.texture.empty()) {
    texture = scene.FindTexture(parsed.texture);
    if (!texture)
      return Report(
          err,
          {ExitCode::kCommandLineWrong, parsed.scene + ": no texture named \"" + parsed.texture +
                                            "\"; the scene has " + scene.TextureNames()},
          "edit");
  }
  MaterialEditor editor;
  // Without a display (or with one that refuses windows) no window can be made.
  if (!editor.OpenScene(&scene, &opened.file, texture, &failure))
    return Report(err, failure, "edit");
  editor.SetFrame(frame);
  if (parsed.live && !editor.OpenLiveView(&failure)) return Report(err, failure, "edit");
  if (!parsed.pick.empty()) {
    std::vector<std::string> names;
    if (!ParseMatteNames(parsed.pick, &names, &error))
      return Report(err, {ExitCode::kCommandLineWrong, "--pick " + parsed.pick + ": " + error},
                    "edit");
    editor.Live()->SetPicked(names);
    editor.Live()->SetShows(ViewShows::kPicked);
  }
  if (parsed.screenshot.empty()) {
    PrintEntries(out, parsed.scene, editor.Document());
    std::fflush(out);
    editor.Run();
    return ExitCode::kDone;
  }

  editor.PumpMessages();
  if (parsed.live && !WaitForFinishedView(editor, 120000))
    return Report(
        err, {ExitCode::kEnvironmentFailed, "the render view did not finish within 120 s"}, "edit");
  Picture8 picture;
  if (!CaptureWindow(editor.Window(), &picture))
    return Report(err, {ExitCode::kEnvironmentFailed, "the editor's window could not be read back"},
                  "edit");
  if (parsed.live) {
    Picture8 view;
    if (!CaptureWindow(editor.Live()->Window(), &view))
      return Report(err, {ExitCode::kEnvironmentFailed, "the render view could not be read back"},
                    "edit");
    picture = SideBySide(picture, view);
  }
  if (!WritePng(parsed.screenshot, picture, &failure)) return Report(err, failure, "edit");
  std::fprintf(out, "editor: %s written (%d x %d): %s at frame %d\n", parsed.screenshot.c_str(),
               picture.width, picture.height, texture->GetName().data(), editor.Frame());
  PrintEntries(out, parsed.scene, editor.Document());
  TextureCacheFigures textures;
  TheManager->TextureFigures(&textures);
  std::fprintf(out,
               "texture cache: %llu tiles loaded, %llu dropped, at most %.2f MB held of %.2f MB\n",
               textures.misses, textures.drops, textures.peakBytes / 1048576.0,
               TheManager->TextureMemory() / 1048576.0);
  WarnOfWholePictures(err);
  return ExitCode::kDone;
}
