#include "scene_format.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "binary_writer.h"
#include "chunk_format.h"
#include "host_paths.h"
#include "json_reader.h"
#include "json_text.h"
#include "json_writer.h"
#include "output_file.h"

namespace {

bool IsBinary(const char* head, size_t size) { return HasSceneMagic(head, size); }

// Read from the file's views as they come, so that a file of any size the address space can
// hold the scene of is read.
bool ReadBinary(FileBytes* bytes, const std::string& path, const ClassDirectory& classes,
                Scene* scene, std::vector<MissingClass>* missing, KeptText* kept,
                Failure* failure) {
  if (kept) *kept = KeptText();
  return ReadSceneStream(bytes, path, classes, scene, missing, failure);
}

// A JSON text kept from before stays kept, for a later save as JSON.
bool WriteBinary(Scene& scene, const std::string& path, const ClassDirectory&, KeptText*,
                 Failure* failure) {
  return SaveSceneStream(scene, path, failure);
}

// Any text is taken for JSON: its parser names the place where a text is not.
bool IsJson(const char*, size_t) { return true; }

// The file's text, a window at a time into one string, which a 32-bit host holds up to 1 GB of.
bool TextOf(FileBytes* bytes, const std::string& path, std::string* text, Failure* failure) {
  if (bytes->Size() > text->max_size())
    return Fail(failure, ExitCode::kEnvironmentFailed,
                path + ": the JSON text is larger than the " + std::to_string(text->max_size()) +
                    " bytes that the 32-bit host holds as text; saved as binary (host save), "
                    "the scene is read a window at a time");
  text->resize(bytes->Size());
  for (size_t done = 0; done < text->size();) {
    size_t piece = std::min(FileBytes::kWindowBytes, text->size() - done);
    const char* at = bytes->At(done, piece);
    if (!at)
      return Fail(failure, ExitCode::kEnvironmentFailed,
                  path + ": the file's bytes could not be read: " + bytes->Problem());
    std::memcpy(&(*text)[done], at, piece);
    done += piece;
  }
  return true;
}

bool ReadJson(FileBytes* file, const std::string& path, const ClassDirectory& classes, Scene* scene,
              std::vector<MissingClass>* missing, KeptText* kept, Failure* failure) {
  missing->clear();
  std::string bytes;
  if (!TextOf(file, path, &bytes, failure)) return false;
  file->Close();  // the text is all the reader needs
  if (!LoadSceneText(bytes, path, classes, scene, failure)) return false;
  if (!kept) return true;
  *kept = KeptText();
  if (!DescribeScene(*scene, classes, FolderOf(path), &kept->values, failure))
    return Fail(failure, failure->code, path + ": " + failure->message);
  kept->text = std::move(bytes);
  kept->held = true;
  return true;
}

bool WriteJson(Scene& scene, const std::string& path, const ClassDirectory& classes, KeptText* kept,
               Failure* failure) {
  Json values;
  if (!DescribeScene(scene, classes, FolderOf(path), &values, failure))
    return Fail(failure, failure->code, path + ": not saved: " + failure->message);
  std::string text =
      kept->held ? EditJsonText(kept->text, kept->values, values) : JsonFileText(values);
  if (!WriteWholeFile(path, text.data(), text.size(), failure)) return false;
  kept->held = true;
  kept->text = std::move(text);
  kept->values = std::move(values);
  return true;
}

// In the order they are tried on a file's bytes: JSON, which takes any, last.
const SceneFormat kFormats[] = {
    {"binary", nullptr, IsBinary, ReadBinary, WriteBinary},
    {"JSON", ".json", IsJson, ReadJson, WriteJson},
};

bool EndsWith(const std::string& path, const char* ending) {
  size_t n = std::char_traits<char>::length(ending);
  return path.size() >= n && lstrcmpiA(path.c_str() + path.size() - n, ending) == 0;
}

}  // namespace

const SceneFormat& FormatOfBytes(const char* head, size_t size) {
  for (const SceneFormat& format : kFormats)
    if (format.recognises(head, size)) return format;
  return kFormats[0];  // not reached: the last format takes any bytes
}

const SceneFormat& FormatForName(const std::string& path) {
  const SceneFormat* other = &kFormats[0];
  for (const SceneFormat& format : kFormats) {
    if (!format.extension)
      other = &format;
    else if (EndsWith(path, format.extension))
      return format;
  }
  return *other;
}
