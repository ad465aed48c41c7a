/*
 * Lists the mattes of an EXR file or, when names are given, writes their combined matte as a grey
 * PNG. The command line is read in full first, and a type given is put before each name. Whether
 * any names were gathered then decides between List and the picture. For the picture, MatteFile
 * gives float coverages, which are clamped and rounded to bytes before WritePng stores them.
 */
#include "matte_command.h"

#include <algorithm>
#include <thread>

#include "command_help.h"
#include "file_system.h"
#include "matte_file.h"
#include "matte_name_list.h"
#include "matte_set.h"
#include "png_file.h"
#include "task_queue.h"

namespace {


void List(const MatteFile& file, const std::string& path, FILE* out) {
  if (file.Types().empty()) std::fprintf(out, "%s: no mattes\n", path.c_str());
  for (const MatteFileType& type : file.Types()) {
    // A layer counts as two ranks, so three layers are shown as 6 ranks.
    std::fprintf(out, "%s (cryptomatte/%s, %zu ranks): %zu name%s\n", type.name.c_str(),
                 type.key.c_str(), type.layers.size() * 2, type.manifest.size(),
                 type.manifest.size() == 1 ? "" : "s");
    for (const auto& [name, bits] : type.manifest)
      std::fprintf(out, "  %08x  %s\n", static_cast<unsigned>(bits), name.c_str());
  }
}

// The type a --type word names: a matte type's own name, or its short word.
bool TypeName(const std::string& word, std::string* name) {
  // Both spellings of a type give the same result, the name from MatteTypeName, because it becomes
  // the prefix of the matte names. *name is left alone when the word is unknown.
  struct Word {
    const char* word;
    MatteType type;
  };
  for (Word w : {Word{"object", MatteType::kShape}, Word{"material", MatteType::kMaterial},
                 Word{"id", MatteType::kId}})
    if (word == w.word || word == MatteTypeName(w.type)) return *name = MatteTypeName(w.type), true;
  return false;
}

ExitCode Wrong(FILE* err, const std::string& message) {
  std::fprintf(err, "host matte: %s\n%s", message.c_str(), CommandUsage("matte").c_str());
  return ExitCode::kCommandLineWrong;
}

}  // namespace

ExitCode RunMatte(const std::vector<std::string>& args, FILE* out, FILE* err) {
  std::string path, png = "matte.png";
  std::vector<std::string> names;
  // Empty without --type. It is applied after the loop, so --type may stand before or after the
  // names it is for.
  std::string type;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out" || a == "--type" || a == "--names") {
      if (i + 1 == args.size()) return Wrong(err, a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--out") png = v;
      if (a == "--type" && !TypeName(v, &type))
        return Wrong(err, "--type " + v + ": a matte type is object, material or id");
      if (a == "--names") {
        std::vector<std::string> listed;
        std::string error;
        if (!ParseMatteNames(v, &listed, &error)) return Wrong(err, "--names " + v + ": " + error);
        // Added to the names already there, so --names may be repeated and mixed with names given
        // as plain words.
        names.insert(names.end(), listed.begin(), listed.end());
      }
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      std::fprintf(err, "host matte: unknown option \"%s\"\n%s", args[i].c_str(),
                   CommandUsage("matte").c_str());
      return ExitCode::kCommandLineWrong;
    } else if (path.empty()) {
      // The first word that is no option is the file; later ones are names.
      path = args[i];
    } else {
      names.push_back(args[i]);
    }
  }
  if (path.empty()) return Wrong(err, "no EXR file given");
  // A bare name may be in several types: the type given says which.
  if (!type.empty())
    for (std::string& name : names) name = type + "/" + name;

  // A folder is a wrong command line, not a file the system refuses to create.
  DWORD outAttributes = PathAttributes(png);
  // Checked only when there are names, since a listing writes no picture.
  if (!names.empty() && outAttributes != INVALID_FILE_ATTRIBUTES &&
      (outAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(err, "host matte: --out %s is a folder: give the picture's file name\n%s",
                 png.c_str(), CommandUsage("matte").c_str());
    return ExitCode::kCommandLineWrong;
  }

  MatteFile file;
  Failure failure;
  if (!file.Open(path, &failure)) return Report(err, failure, "matte");
  if (names.empty()) {
    List(file, path, out);
    return ExitCode::kDone;
  }
  std::vector<float> matte;
  {
    // The calling thread decodes blocks too.
    TaskQueue helpers(int(std::max(1u, std::thread::hardware_concurrency())) - 1);
    if (!file.Matte(names, &matte, &failure, &helpers)) return Report(err, failure, "matte");
  }
  Picture8 picture(file.Width(), file.Height(), 1);
  size_t covered = 0;
  for (size_t i = 0; i < matte.size(); ++i) {
    // A NaN becomes 0 here, because std::max keeps its first argument when the comparison fails.
    // Adding 0.5 rounds to nearest: 0.5 gives 128, while 0.001 gives 0 and so is not counted as
    // covered.
    float v = std::min(1.0f, std::max(0.0f, matte[i]));
    picture.bytes[i] = static_cast<unsigned char>(v * 255.0f + 0.5f);
    // Counted in the picture written, so that a coverage too small to show is not counted.
    covered += picture.bytes[i] != 0;
  }
  if (!WritePng(png, picture, &failure)) return Report(err, failure, "matte");
  std::fprintf(out, "matte of %zu name%s: %zu of %zu pixels covered; written to %s\n", names.size(),
               names.size() == 1 ? "" : "s", covered, matte.size(), png.c_str());
  return ExitCode::kDone;
}
