#include "edit_command.h"

#include <cctype>

#include "class_directory.h"
#include "material_editor.h"
#include "opened_scene.h"
#include "png_file.h"
#include "scene.h"
#include "texmap.h"
#include "window_capture.h"

namespace {

const char kUsage[] = "usage: host edit SCENE [--texture NAME] [--screenshot FILE.png]\n";

struct EditArgs {
  std::string scene, texture, screenshot;
};

bool Parse(const std::vector<std::string>& args, EditArgs* parsed, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--texture" || a == "--screenshot") {
      if (i + 1 == args.size()) {
        *error = a + " needs a value";
        return false;
      }
      (a == "--texture" ? parsed->texture : parsed->screenshot) = args[++i];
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
  // The editor writes PNG only; a picture named otherwise would hold bytes its name belies.
  const std::string& shot = parsed->screenshot;
  std::string ext = shot.size() >= 4 ? shot.substr(shot.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!shot.empty() && ext != ".png")
    return *error = "--screenshot " + shot + ": the picture is written as PNG; name it FILE.png",
           false;
  return true;
}

ExitCode Fail(FILE* err, ExitCode code, const std::string& message) {
  return Report(err, {code, message}, "edit");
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
    std::fprintf(err, "host edit: %s\n%s", error.c_str(), kUsage);
    return ExitCode::kCommandLineWrong;
  }

  OpenedScene opened;
  Failure failure;
  if (!opened.Open(parsed.scene, err, &failure)) return Report(err, failure, "edit");
  ClassOffer offer(&opened.directory);
  Scene& scene = opened.scene;
  if (scene.textures.empty())
    return Fail(err, ExitCode::kInputWrong, parsed.scene + ": the scene has no texture to edit");
  Texmap* texture = scene.textures.front().map;
  if (!parsed.texture.empty()) {
    texture = scene.FindTexture(parsed.texture);
    if (!texture)
      return Fail(err, ExitCode::kCommandLineWrong,
                  parsed.scene + ": no texture named \"" + parsed.texture + "\"; the scene has " +
                      scene.TextureNames());
  }

  MaterialEditor editor;
  // Without a display (or with one that refuses windows) no window can be made.
  if (!editor.Open(texture, &error)) return Fail(err, ExitCode::kEnvironmentFailed, error);
  if (parsed.screenshot.empty()) {
    editor.Run();
    return ExitCode::kDone;
  }

  editor.PumpMessages();
  Picture8 picture;
  if (!CaptureWindow(editor.Window(), &picture))
    return Fail(err, ExitCode::kEnvironmentFailed, "the editor's window could not be read back");
  if (!WritePng(parsed.screenshot, picture, &failure)) return Report(err, failure, "edit");
  std::fprintf(out, "editor: %s written (%d x %d)\n", parsed.screenshot.c_str(), picture.width,
               picture.height);
  return ExitCode::kDone;
}
