// docs/scene-format.md stays true: its tables of the scene's own values are the tables that the
// elements' descriptions make, every JSON example in it loads, and every error example is the
// message that its file gives; so are the error examples of docs/binary-scene-format.md.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "class_desc2.h"
#include "for_each_param.h"
#include "param_block.h"
#include "plugin_classes.h"
#include "scene.h"
#include "scene_element.h"
#include "binary_reader.h"
#include "binary_writer.h"
#include "chunk_map.h"
#include "host_paths.h"
#include "json_reader.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

const std::string kDoc = std::string(ORVANTI_DOCS_DIR) + "/scene-format.md";

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", v);
  return text;
}

std::string Channels(const ParamValue& v, int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) text += (i ? ", " : "") + Number(v.rgba[i]);
  return text + "]";
}

std::string DefaultOf(const ParamDef& def) {
  switch (def.type) {
    case TYPE_FLOAT:
      return Number(def.defaultValue.f);
    case TYPE_BOOL:
      return def.defaultValue.i ? "true" : "false";
    case TYPE_RGBA:
      return Channels(def.defaultValue, 4);
    case TYPE_POINT3:
      return Channels(def.defaultValue, 3);
    case TYPE_STRING:
      return *def.defaultText ? std::string("\"") + def.defaultText + "\"" : "none";
    default:
      return std::to_string(def.defaultValue.i);
  }
}

std::string RangeOf(const ParamDef& def) {
  if (def.type == TYPE_BOOL) return "true or false";
  if (!def.hasRange) return "any";
  bool floats = def.type != TYPE_INT;
  std::string low = floats ? Number(def.rangeLow.f) : std::to_string(def.rangeLow.i);
  std::string high = floats ? Number(def.rangeHigh.f) : std::to_string(def.rangeHigh.i);
  return (def.type == TYPE_RGBA || def.type == TYPE_POINT3 ? "each " : "") + low + " to " + high;
}

// The table of an element class's values as the doc shows it: a shape's kind by its words, a
// setting by the key the file keeps it under.
std::string Table(ElementKind kind) {
  ElementClass& cls = ClassOf(kind);
  ParamBlockDesc2* desc = cls.Description();
  std::string table =
      "| Key | Type | Default | Range | Animatable | Meaning |\n|---|---|---|---|---|---|\n";
  ForEachParam(desc, [&](const ParamDef& def) {
    std::string key = def.internalName;
    for (const SettingKey& k : kSettingKeys)
      if (kind == ElementKind::Settings && k.id == def.id)
        key = k.group ? std::string(k.group) + "." + k.key : k.key;
    std::string type = ParamTypeName(def.type), value = DefaultOf(def), range = RangeOf(def);
    if (kind == ElementKind::Shape && def.id == kShapeKind) {
      type = "word";
      value = std::string("\"") + kShapeKindNames[def.defaultValue.i] + "\"";
      range = "\"plane\", \"sphere\", \"box\" or \"mesh\"";
    }
    table += "| `" + key + "` | " + type + " | " + value + " | " + range + " | " +
             ((def.flags & P_ANIMATABLE) ? "yes" : "no") + " | " + cls.MeaningOf(def.id) + " |\n";
  });
  return table;
}

TEST(DocsTest, TheTablesOfTheScenesValuesAreTheDescriptions) {
  std::string doc = ReadFile(kDoc);
  ASSERT_FALSE(doc.empty()) << kDoc;
  for (ElementClass* cls : ElementClasses()) {
    std::string table = Table(cls->Kind());
    EXPECT_NE(std::string::npos, doc.find("\n" + table + "\n"))
        << kDoc << " should hold this table of the " << cls->ClassName() << " values:\n"
        << table;
  }
}

// Every parameter of every class that a scene file can hold, the modules' and the scene's own, is
// of a type that the one table of types names, and no two types share a word.
TEST(DocsTest, EveryParameterIsOfANamedType) {
  std::vector<ParamBlockDesc2*> descs;
  for (ElementClass* cls : ElementClasses()) descs.push_back(cls->Description());
  for (const auto& entry : PluginClasses::Get().all.Entries())
    if (ClassDesc2* cd = FindClassDesc2(entry.second.desc))
      for (int d = 0; d < cd->NumParamBlockDescs(); ++d) descs.push_back(cd->GetParamBlockDesc(d));
  int params = 0;
  for (ParamBlockDesc2* desc : descs)
    ForEachParam(desc, [&](const ParamDef& def) {
      ++params;
      EXPECT_NE(nullptr, FindParamType(def.type))
          << desc->InternalName() << "." << def.internalName << " is of type " << def.type;
    });
  EXPECT_GT(params, 40) << "the walk met too few parameters to have seen every class";
  for (const ParamTypeInfo& a : kParamTypes)
    for (const ParamTypeInfo& b : kParamTypes)
      if (&a != &b) {
        EXPECT_STRNE(a.name, b.name) << "types " << a.type << " and " << b.type;
      }
}

// docs/binary-scene-format.md names each element class by the Class_ID that files hold.
TEST(DocsTest, TheBinaryFormatNamesEachElementClassByItsId) {
  const std::string doc = ReadFile(std::string(ORVANTI_DOCS_DIR) + "/binary-scene-format.md");
  ASSERT_FALSE(doc.empty());
  for (ElementClass* cls : ElementClasses()) {
    char row[96];
    std::snprintf(row, sizeof row, "| %s | (0x%08lx, 0x%08lx) |", cls->ClassName(),
                  static_cast<unsigned long>(cls->ClassID().PartA()),
                  static_cast<unsigned long>(cls->ClassID().PartB()));
    EXPECT_NE(std::string::npos, doc.find(row)) << "expected the row " << row;
  }
}

// The fenced blocks of the doc: a ```json block followed by "gives" and a plain ``` block is an
// error example, its message as `host` prints it; any other ```json block is a scene that loads.
struct Example {
  std::string json;
  std::string error;  // empty for a scene that loads
};

std::vector<Example> Examples(const std::string& doc) {
  std::vector<Example> examples;
  auto block = [&](size_t from, const char* fence, size_t* end) -> std::string {
    size_t start = doc.find(fence, from);
    if (start == std::string::npos) return *end = std::string::npos, std::string();
    start = doc.find('\n', start) + 1;
    size_t stop = doc.find("\n```", start);
    *end = stop + 4;
    return doc.substr(start, stop - start);
  };
  for (size_t at = doc.find("```json"); at != std::string::npos; at = doc.find("```json", at)) {
    size_t end;
    Example example{block(at, "```json", &end), ""};
    size_t next = doc.find_first_not_of(" \n", end);
    if (doc.compare(next, 5, "gives") == 0) example.error = block(next, "```", &end);
    examples.push_back(example);
    at = end;
  }
  return examples;
}

// "…" in a message stands for any text: a folder of the machine the example ran on.
bool Matches(const std::string& message, const std::string& pattern) {
  const std::string any = "\xE2\x80\xA6";
  size_t at = 0, from = 0;
  for (size_t cut; (cut = pattern.find(any, from)) != std::string::npos; from = cut + any.size()) {
    std::string part = pattern.substr(from, cut - from);
    size_t found = from == 0 ? (message.compare(0, part.size(), part) == 0 ? 0 : std::string::npos)
                             : message.find(part, at);
    if (found == std::string::npos) return false;
    at = found + part.size();
  }
  std::string tail = pattern.substr(from);
  if (from == 0) return message == pattern;
  return message.size() >= at + tail.size() &&
         message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(DocsTest, EveryExampleLoadsAndEveryErrorIsTheMessageShown) {
  std::vector<Example> examples = Examples(ReadFile(kDoc));
  int errors = 0;
  for (const Example& e : examples) {
    SCOPED_TRACE(e.json);
    Scene scene;
    Failure error;
    bool loaded =
        LoadSceneText(e.json, "examples/bad.json", PluginClasses::Get().all, &scene, &error);
    if (e.error.empty()) {
      EXPECT_TRUE(loaded) << error.message;
      continue;
    }
    ++errors;
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Matches("host: " + error.message, e.error))
        << "  shown: " << e.error << "\n  given: host: " << error.message;
  }
  EXPECT_GE(examples.size(), 6u);
  EXPECT_GE(errors, 5);
}

// The indented messages of docs/binary-scene-format.md, each "    FILE: byte N, ...", are those
// of the files made here, in the doc's order: a binary scene whose picture is gone, a version 1
// file with a value out of range, and the demo saved as binary with a reference that names no
// object.
std::vector<char> Binary(const std::string& jsonPath) {
  Scene scene;
  Failure error;
  std::vector<char> bytes;
  EXPECT_TRUE(LoadSceneText(ReadFile(jsonPath), jsonPath, PluginClasses::Get().all, &scene, &error))
      << error.message;
  EXPECT_TRUE(WriteSceneStream(scene, &bytes, &error)) << error.message;
  return bytes;
}

std::string ReadError(const std::vector<char>& bytes, const std::string& path) {
  Scene scene;
  Failure error;
  std::vector<MissingClass> missing;
  EXPECT_FALSE(ReadSceneStream(bytes, path, PluginClasses::Get().all, &scene, &missing, &error));
  return error.message;
}

TEST(DocsTest, TheBinaryFormatsErrorExamplesAreTheMessagesOfTheirFiles) {
  const std::string doc = ReadFile(std::string(ORVANTI_DOCS_DIR) + "/binary-scene-format.md");
  std::vector<std::string> shown;
  for (size_t at = doc.find("\n    "); at != std::string::npos; at = doc.find("\n    ", at + 1)) {
    std::string line = doc.substr(at + 5, doc.find('\n', at + 1) - at - 5);
    if (line.find(".orv: byte ") != std::string::npos) shown.push_back(line);
  }
  std::vector<std::string> given;

  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string scenes = JoinPath(folder.Path(), "scenes");
  ASSERT_TRUE(CreateDirectoryA(scenes.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(JoinPath(scenes, "tex").c_str(), nullptr));
  const std::string picture = JoinPath(scenes, "tex\\label.png");
  WriteFile(picture, ReadBytes(std::string(ORVANTI_EXAMPLES_DIR) + "/stripes.png"));
  WriteFile(JoinPath(scenes, "scene.json"),
            R"({"textures": {"label": {"class": "Bitmap", "params": {"filename": "tex/label.png"}},
                             "tag": {"class": "Orvanti", "params": {"map": "label"}}},
                "objects": [{"shape": "sphere"}]})");
  std::vector<char> bytes = Binary(JoinPath(scenes, "scene.json"));
  ASSERT_TRUE(DeleteFileA(picture.c_str()));
  given.push_back(ReadError(bytes, JoinPath(scenes, "scene.orv")));

  std::string version1 = ReadBytes(std::string(ORVANTI_SCENE_FIXTURES) + "/version1.orv");
  bytes.assign(version1.begin(), version1.end());
  const ChunkAt* settings = FileMap(bytes).Top(kSettingsChunk);
  ASSERT_NE(nullptr, settings);
  const int32_t samples = 300;  // width, height, then samples
  std::memcpy(&bytes[settings->start + 8], &samples, 4);
  given.push_back(ReadError(bytes, "scene.orv"));

  bytes = Binary(std::string(ORVANTI_EXAMPLES_DIR) + "/demo.json");
  const FileMap map(bytes);
  const int object = 3;
  const int32_t nothing = 99;
  std::memcpy(&bytes[map.Part(object, kRefsChunk).start + 4], &nothing, 4);  // after the count
  given.push_back(ReadError(bytes, "scene.orv"));

  ASSERT_EQ(given.size(), shown.size()) << "the doc's examples of binary files' errors";
  for (size_t i = 0; i < given.size(); ++i)
    EXPECT_TRUE(Matches(given[i], shown[i])) << "  shown: " << shown[i] << "\n  given: " << given[i];
}

}  // namespace
