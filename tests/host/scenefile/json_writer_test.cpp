// The JSON scene writer's parts: text edited only where values changed, the scene described
// with a name for each unnamed sub-texture, and image paths relative to the file's folder
// (stored_paths_test has the rule itself).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "class_desc.h"
#include "class_directory.h"
#include "host_paths.h"
#include "json_text.h"
#include "param_block.h"
#include "plugin_loader.h"
#include "scene.h"
#include "json_writer.h"
#include "json_reader.h"
#include "texmap.h"

namespace {

// Checks that saving a scene as JSON disturbs as little as possible and loses nothing. The first
// test gives EditJsonText a text and two descriptions, one from before a change and one from
// after, and compares the result byte for byte. The second loads the plugin classes, puts a
// texture without a name into a loaded scene, has the scene described and reads that description
// into a second scene to compare the graphs.
TEST(EditJsonText, ChangesOnlyWhatChangedAndKeepsTheRest) {
  // The edit is the difference between `before` and `after`, applied to `text`. With 0.50 in the
  // text, 0.5 before and 0.25 after, only that number is replaced and the spacing around it stays.
  // A key missing from the text is added only if its value changed, and a key that neither
  // description has is left alone. An array of another length, or an object that lost a key, is
  // written anew as a whole.
  const struct {
    const char* what;
    const char* text;
    const char* before;  // what the text meant, as the writer describes it
    const char* after;
    const char* expected;
  } cases[] = {
      {"nothing changed", R"({"a": 0.50,  "b": [1,2]})", R"({"a": 0.5, "b": [1, 2]})",
       R"({"a": 0.5, "b": [1, 2]})", R"({"a": 0.50,  "b": [1,2]})"},
      {"one value in place", R"({"a": 0.50,  "b": [1,2]})", R"({"a": 0.5, "b": [1, 2]})",
       R"({"a": 0.25, "b": [1, 2]})", R"({"a": 0.25,  "b": [1,2]})"},
      {"one item of an array", R"({"b": [1 , 2 ,3]})", R"({"b": [1, 2, 3]})",
       R"({"b": [1, 5, 3]})", R"({"b": [1 , 5 ,3]})"},
      {"an array of another length", R"({"b": [1 , 2]})", R"({"b": [1, 2]})",
       R"({"b": [1, 2, 1]})", R"({"b": [1, 2, 1]})"},
      {"a plain value becomes keys", R"({"t": 0.5})", R"({"t": 0.5})",
       R"({"t": {"keys": [[0, 0.5], [3, 0.2]]}})", R"({"t": {"keys": [[0, 0.5], [3, 0.2]]}})"},
      {"a key the text left out, now changed", R"({"p": {"a": 1}})", R"({"p": {"a": 1, "b": 2}})",
       R"({"p": {"a": 1, "b": 3}})", R"({"p": {"a": 1, "b": 3}})"},
      {"a key the text left out, unchanged", R"({"p": {"a": 1}})", R"({"p": {"a": 1, "b": 2}})",
       R"({"p": {"a": 7, "b": 2}})", R"({"p": {"a": 7}})"},
      {"a new key in an empty object", R"({"p": {}})", R"({"p": {}})", R"({"p": {"n": null}})",
       R"({"p": {"n": null}})"},
      {"a new key on its own line", "{\n  \"t\": {\n    \"x\": 1\n  }\n}", R"({"t": {"x": 1}})",
       R"({"t": {"x": 1, "y": 2}})", "{\n  \"t\": {\n    \"x\": 1,\n    \"y\": 2\n  }\n}"},
      {"an object that lost a key is written anew", R"({"p": {"a": 1,   "b": 2}})",
       R"({"p": {"a": 1, "b": 2}})", R"({"p": {"a": 1}})", R"({"p": {"a": 1}})"},
      {"a key given in the text but not described", R"({"p": {"e": 0, "a": 1}})",
       R"({"p": {"a": 1}})", R"({"p": {"a": 2}})", R"({"p": {"e": 0, "a": 2}})"},
      {"a new key on its own line, lines ended as the file ends them", "{\r\n  \"x\": 1\r\n}",
       R"({"x": 1})", R"({"x": 1, "y": 2})", "{\r\n  \"x\": 1,\r\n  \"y\": 2\r\n}"},
      {"a byte order mark", "\xEF\xBB\xBF{\"a\": 1,\n \"b\": 2}", R"({"a": 1, "b": 2})",
       R"({"a": 1, "b": 3})", "\xEF\xBB\xBF{\"a\": 1,\n \"b\": 3}"},
      {"escapes in keys and strings", R"({"a\u0062": "x\"y",  "c": 1})",
       R"({"ab": "x\"y", "c": 1})", R"({"ab": "x\"y", "c": 2})", R"({"a\u0062": "x\"y",  "c": 2})"},
  };
  for (const auto& c : cases) {
    // Only the text goes in unparsed, because its spacing, escapes, line ends and byte order mark
    // are what has to survive.
    EXPECT_EQ(EditJsonText(c.text, Json::parse(c.before), Json::parse(c.after)), c.expected)
        << c.what;
  }
}

// A texture that a texture button made has no name in the scene; the description gives it one
// that no texture or material has, and a file that reads back as the same graph.
TEST(DescribeScene, NamesEachUnnamedSubTexture) {
  // The loader holds a pointer to the directory, so the directory is declared first and destroyed
  // last. The scenes come later still and are gone before the loader is.
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  // The classes must be loaded before any scene text is read, since the scene's class names are
  // looked up in this directory.
  ASSERT_TRUE(loader.LoadFolder(DefaultPluginFolder(), &failure)) << failure.message;
  Scene scene;
  Failure error;
  // The name tagger_mask is already taken here, so the name built from the texture and its
  // parameter is not free and another must be found.
  ASSERT_TRUE(LoadSceneText(R"({"textures": {"tagger": {"class": "Orvanti"},
                                             "tagger_mask": {"class": "Noise"}}})",
                            "C:\\scenes\\s.json", directory, &scene, &error))
      << error.message;
  Texmap* tagger = scene.FindTexture("tagger");
  // Made straight from its class and not through the scene, so the scene has no name for it.
  auto* made = static_cast<Texmap*>(
      directory.FindByName(TEXMAP_CLASS_ID, "Checker")->desc->Create(FALSE));
  IParamBlock2* block = tagger->GetParamBlock(0);
  ParamBlockDesc2* desc = block->GetDesc();
  // The id is found through the parameter's internal name, so the test does not depend on its
  // number.
  ParamID mask = -1;
  for (int i = 0; i < desc->Count(); ++i)
    if (std::string(desc->GetParamDef(i).internalName) == "mask") mask = desc->GetParamDef(i).id;
  ASSERT_TRUE(block->SetValue(mask, 0, made));

  Json described;
  ASSERT_TRUE(DescribeScene(scene, directory, "C:\\scenes", &described, &error)) << error.message;
  // tagger and mask would give tagger_mask, which the Noise texture has, so a 2 is added.
  EXPECT_EQ(described["textures"]["tagger"]["params"]["mask"], "tagger_mask2");
  EXPECT_EQ(described["textures"]["tagger_mask2"]["class"], "Checker");

  // A second scene, so that what is found below can only come from the description.
  Scene again;
  ASSERT_TRUE(LoadSceneText(described.dump(), "C:\\scenes\\s.json", directory, &again, &error))
      << error.message;
  Texmap* reread = again.FindTexture("tagger");
  ASSERT_NE(reread, nullptr);
  Texmap* sub = reread->GetParamBlock(0)->GetTexmap(mask);
  ASSERT_NE(sub, nullptr);
  // Compares pointers: the mask must be the very texture that bears the new name, not a copy of
  // it.
  EXPECT_EQ(sub, again.FindTexture("tagger_mask2"));
}

}  // namespace
