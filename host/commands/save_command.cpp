/*
 * Opens a scene file and writes the scene out under the second name given. The argument count and
 * the output path are checked before the scene is opened. OpenedScene then holds both the scene
 * and the file object whose Save writes it, and the first failure ends the command.
 */
#include "save_command.h"

#include "command_help.h"
#include "file_system.h"
#include "open_scene.h"
#include "scene.h"
#include "scene_objects.h"

ExitCode RunSave(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() != 2) {
    std::fprintf(err, "host save: %s\n%s",
                 args.empty() ? "no scene file given" : args.size() == 1 ? "no output file given"
                                                                         : "too many arguments",
                 CommandUsage("save").c_str());
    return ExitCode::kCommandLineWrong;
  }
  // Named on the command line: a mistake there, as --out naming a file is for host render.
  DWORD attributes = PathAttributes(args[1]);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Report(err, {ExitCode::kCommandLineWrong,
                        args[1] + ": is a folder; name the scene file to write"});
  OpenedScene opened;
  Failure failure;
  // Opened for writing back, unlike in host render, which leaves the use at its default.
  if (!opened.Open(args[0], err, &failure, SceneUse::kWriteBack)) return Report(err, failure);
  // Only a warning: the scene is saved even so.
  opened.WarnOfMissingClasses(err);
  if (!opened.file.Save(opened.scene, args[1], &failure)) return Report(err, failure);
  std::fprintf(out, "saved %s as %s: %d objects\n", args[0].c_str(), args[1].c_str(),
               static_cast<int>(CollectSceneObjects(opened.scene).objects.size()));
  return ExitCode::kDone;
}

