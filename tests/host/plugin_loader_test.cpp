// The plug-in loader against fixture modules that each break the contract in one way: which
// modules load, which are refused and why, and what reaches the class directory.
#include "plugin_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "class_desc.h"
#include "host_paths.h"
#include "plugin_listing.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

// PlaceFile and the cases compare against this name, and no fixture is copied for it.
const char kNotAModule[] = "notamodule.dlt";

// Puts `entry` into folder: "name=fixture.dlt" copies a fixture under another name, the text
// file kNotAModule is written, any other name is copied from bin/fixtures.
bool PlaceFile(const std::string& entry, const std::string& folder, std::string* problem) {
  // With no equals sign, find gives npos and the substring below is the whole entry.
  // "a_copy.dlt=fake_good.dlt" gives the name a_copy.dlt and the source fake_good.dlt.
  size_t equals = entry.find('=');
  std::string name = entry.substr(0, equals);
  std::string target = JoinPath(folder, name);
  if (name == kNotAModule) {
    // The stream is a temporary, so it is closed at the end of this statement and the text is on
    // disk before the loader looks.
    std::ofstream(target) << "Plain text with a .dlt name: no module at all.\n";
    return true;
  }
  // Sources are relative to the fixtures folder beside the test program; an entry may climb out of
  // it with "..", as the one for orvanti.dlt does.
  std::string source = JoinPath(JoinPath(ExeFolder(), "fixtures"),
                                equals == std::string::npos ? name : entry.substr(equals + 1));
  // FALSE lets the copy replace a file of the same name.
  if (CopyFileA(source.c_str(), target.c_str(), FALSE)) return true;
  *problem =
      "cannot copy " + source + " to " + target + ", error " + std::to_string(GetLastError());
  return false;
}

// Keeps the loader's own order, which the cases compare as well as the names.
std::vector<std::string> LoadedNames(const PluginLoader& loader) {
  std::vector<std::string> names;
  for (const auto& module : loader.Modules()) names.push_back(module->fileName);
  return names;
}

std::vector<std::string> RefusedNames(const PluginLoader& loader) {
  std::vector<std::string> names;
  for (const auto& refusal : loader.Refusals()) names.push_back(refusal.fileName);
  return names;
}

// Only part of the reason is compared, as some reasons end in text from Windows.
struct Refused {
  const char* file;
  const char* reasonPart;  // must appear in the reason
};

struct LoaderCase {
  const char* label;
  std::vector<std::string> files;   // placed as PlaceFile says
  std::vector<std::string> loaded;  // file names in load order
  std::vector<Refused> refused;     // in load order
  // A refused module must leave nothing behind, not even its good classes: fake_null_second.dlt
  // has a sound class 0, yet its case expects 0.
  int classes;                      // classes in the directory afterwards
};

// Modules are taken in order of name, so fake_good.dlt gets the shared class ID before
// fake_twin.dlt, which is then refused whole. Alone, fake_twin.dlt loads with its 2 classes. In
// the last case the 3 classes are one from fake_good.dlt and two from fake_other.dlt.
const std::vector<LoaderCase> kLoaderCases = {
    {"one good module", {"fake_good.dlt"}, {"fake_good.dlt"}, {}, 1},
    {"an empty folder", {}, {}, {}, 0},
    {"a text file named .dlt",
     {kNotAModule},
     {},
     {{kNotAModule,
       "not a loadable module: the file does not begin with the 'MZ' of a Windows "
       "executable; LoadLibrary failed: "}},
     0},
    {"another LibVersion",
     {"fake_old_version.dlt"},
     {},
     {{"fake_old_version.dlt", "LibVersion 0x0BB80600, the host needs 0x0BB80700"}},
     0},
    {"no CanAutoDefer export",
     {"fake_no_defer.dlt"},
     {},
     {{"fake_no_defer.dlt", "does not export CanAutoDefer"}},
     0},
    {"LibClassDesc(0) null",
     {"fake_null_first.dlt"},
     {},
     {{"fake_null_first.dlt", "LibClassDesc(0) is null, though LibNumberClasses() is 1"}},
     0},
    {"LibClassDesc(1) null after a good class 0",
     {"fake_null_second.dlt"},
     {},
     {{"fake_null_second.dlt", "LibClassDesc(1) is null, though LibNumberClasses() is 2"}},
     0},
    {"class ID taken by an earlier module, after a free one",
     {"fake_good.dlt", "fake_twin.dlt"},
     {"fake_good.dlt"},
     {{"fake_twin.dlt",
       "class \"fake_twin 1\" (0x0f0e0001, 0x00000001) is already registered by fake_good.dlt"}},
     1},
    {"the same module under two names",
     {"a_copy.dlt=fake_good.dlt", "b_copy.dlt=fake_good.dlt"},
     {"a_copy.dlt"},
     {{"b_copy.dlt", "(0x0f0e0001, 0x00000001) is already registered by a_copy.dlt"}},
     1},
    {"one ID twice within a module",
     {"fake_self_twin.dlt"},
     {},
     {{"fake_self_twin.dlt",
       "class \"fake_self_twin 1\" (0x0f0e0007, 0x00000001) has the ID of this module's "
       "LibClassDesc(0), class \"fake_self_twin 0\""}},
     0},
    {"the plug-in beside a module of another LibVersion and a file that is no module",
     {"orvanti.dlt=..\\plugins\\orvanti.dlt", "fake_old_version.dlt", kNotAModule},
     {"orvanti.dlt"},
     {{"fake_old_version.dlt", "LibVersion 0x0BB80600, the host needs 0x0BB80700"},
      {kNotAModule, "not a loadable module"}},
     1},
    {"the clashing module alone loads", {"fake_twin.dlt"}, {"fake_twin.dlt"}, {}, 2},
    {"names that only look like modules are skipped",
     {"fake_good.dlt", "other.dltx=fake_other.dlt", "readme.txt=fake_other.dlt"},
     {"fake_good.dlt"},
     {},
     1},
    {"good modules load beside every kind of bad one, in order of name",
     {"fake_twin.dlt", kNotAModule, "fake_other.dlt", "fake_null_second.dlt", "fake_good.dlt",
      "fake_old_version.dlt", "fake_no_defer.dlt", "fake_null_first.dlt", "fake_self_twin.dlt"},
     {"fake_good.dlt", "fake_other.dlt"},
     {{"fake_no_defer.dlt", "CanAutoDefer"},
      {"fake_null_first.dlt", "LibClassDesc(0)"},
      {"fake_null_second.dlt", "LibClassDesc(1)"},
      {"fake_old_version.dlt", "LibVersion 0x0BB80600"},
      {"fake_self_twin.dlt", "this module's LibClassDesc(0)"},
      {"fake_twin.dlt", "fake_good.dlt"},
      {kNotAModule, "does not begin with the 'MZ'"}},
     3},
};

TEST(PluginLoaderTest, LoadsGoodModulesAndRefusesBadOnesWithTheReason) {
  for (const LoaderCase& c : kLoaderCases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, so no module is left over from the one before.
    TempFolder folder;
    ASSERT_TRUE(folder.Created()) << folder.Path();
    for (const std::string& file : c.files) {
      std::string problem;
      ASSERT_TRUE(PlaceFile(file, folder.Path(), &problem)) << problem;
    }

    // Declared outside the inner block, so the paths outlast the loader and can be checked once it
    // is gone.
    std::vector<std::string> loadedPaths;
    {
      ClassDirectory directory;
      // Made after the directory and so destroyed before it: the loader's pointer to the directory
      // holds for the loader's whole life.
      PluginLoader loader(&directory);
      std::string error;
      // Refused modules do not make the folder fail, so this holds even for the cases where
      // nothing loads.
      ASSERT_TRUE(loader.LoadFolder(folder.Path(), &error)) << error;

      EXPECT_EQ(c.loaded, LoadedNames(loader));
      std::vector<std::string> refusedNames;
      for (const Refused& r : c.refused) refusedNames.push_back(r.file);
      // Stops on a difference, since the loop below takes refusals by the same index.
      ASSERT_EQ(refusedNames, RefusedNames(loader));
      for (size_t i = 0; i < c.refused.size(); ++i) {
        const PluginLoader::Refusal& refusal = loader.Refusals()[i];
        EXPECT_NE(refusal.reason.find(c.refused[i].reasonPart), std::string::npos)
            << refusal.fileName << ": expected the reason to contain\n  " << c.refused[i].reasonPart
            << "\nactual reason:\n  " << refusal.reason;
        // GetModuleHandle only looks a module up and adds no reference, so the check does not
        // itself keep the module loaded.
        EXPECT_EQ(nullptr, GetModuleHandleA(refusal.path.c_str()))
            << refusal.fileName << " was refused but is still loaded";
      }

      // Every class in the directory belongs to a loaded module and is found under its own ID.
      EXPECT_EQ(c.classes, directory.Count());
      // Collects the loaded modules so that the directory can be checked from both sides: each
      // class of a module must be found, and each entry found must belong to one of these.
      std::set<const PluginModule*> loaded;
      for (const auto& module : loader.Modules()) {
        loaded.insert(module.get());
        loadedPaths.push_back(module->path);
        for (ClassDesc* desc : module->classes) {
          const ClassDirectory::Entry* entry = directory.Find(desc->ClassID());
          ASSERT_NE(nullptr, entry)
              << module->fileName << ": " << desc->ClassName() << " is not in the directory";
          // Compares addresses, so an equal class from another copy of the module would not pass.
          EXPECT_EQ(desc, entry->desc) << desc->ClassName();
          EXPECT_EQ(module.get(), entry->module) << desc->ClassName();
        }
      }
      for (const auto& idAndEntry : directory.Entries()) {
        EXPECT_EQ(1u, loaded.count(idAndEntry.second.module))
            << ClassIdText(idAndEntry.first) << " belongs to no loaded module";
      }
    }
    // The loader was destroyed at the end of the block above, and its modules must have been
    // unloaded with it.
    for (const std::string& path : loadedPaths) {
      EXPECT_EQ(nullptr, GetModuleHandleA(path.c_str())) << path << " is still loaded";
    }
  }
}

TEST(PluginLoaderTest, LoadFailureGivesTheWindowsErrorNumber) {
  TempFolder folder;
  std::string problem;
  ASSERT_TRUE(PlaceFile(kNotAModule, folder.Path(), &problem)) << problem;
  ClassDirectory directory;
  PluginLoader loader(&directory);
  // Loads one file without a folder scan; the refusal is recorded in the same list that LoadFolder
  // fills.
  EXPECT_FALSE(loader.LoadModule(JoinPath(folder.Path(), kNotAModule)));
  ASSERT_EQ(1u, loader.Refusals().size());
  // ERROR_BAD_EXE_FORMAT, after the system's text, which names the file where it says %1.
  const std::string& reason = loader.Refusals()[0].reason;
  size_t failed = reason.find("LoadLibrary failed: ");
  ASSERT_NE(failed, std::string::npos) << reason;
  // Searches only from here on, so a file name earlier in the reason cannot satisfy the next
  // check.
  std::string systemPart = reason.substr(failed);
  EXPECT_NE(systemPart.find("notamodule.dlt"), std::string::npos) << reason;
  // The system's text for this error has a %1 where the file name belongs; left in place, it would
  // mean the name was never filled in.
  EXPECT_EQ(systemPart.find("%1"), std::string::npos) << reason;
  EXPECT_NE(systemPart.find(" (error 193)"), std::string::npos) << reason;
  // Two spaces in a row would mean that nothing stood between the colon and the error number.
  EXPECT_EQ(systemPart.find("failed:  (error"), std::string::npos) << "no system text: " << reason;
}

TEST(PluginLoaderTest, ListingShowsModulesClassesAndRefusals) {
  TempFolder folder;
  for (const char* file : {"fake_good.dlt", "fake_old_version.dlt", "fake_other.dlt"}) {
    std::string problem;
    ASSERT_TRUE(PlaceFile(file, folder.Path(), &problem)) << problem;
  }
  ClassDirectory directory;
  PluginLoader loader(&directory);
  std::string error;
  ASSERT_TRUE(loader.LoadFolder(folder.Path(), &error)) << error;
  std::string listing = DescribePlugins(loader);

  // Each part is looked for by itself, so neither their order nor the text between them is fixed.
  // The first covers a whole class entry, and the last the totals: one class from fake_good.dlt
  // and two from fake_other.dlt.
  const char* const parts[] = {
      "fake_good.dlt: fake module fake_good\n"
      "  fake_good 0\n"
      "    class ID       (0x0f0e0001, 0x00000001)\n"
      "    super class    0x0c10 (texture map)\n"
      "    category       2D maps\n"
      "    internal name  Fakefake_good\n",
      "fake_other.dlt: fake module fake_other\n"
      "  fake_other 0\n"
      "    class ID       (0x0f0e0002, 0x00000001)\n",
      "  fake_other 1\n"
      "    class ID       (0x0f0e0002, 0x00000002)\n",
      "refused fake_old_version.dlt: LibVersion 0x0BB80600, the host needs 0x0BB80700\n",
      "2 loaded, 1 refused, 3 classes\n",
  };
  for (const char* part : parts) {
    EXPECT_NE(listing.find(part), std::string::npos) << "expected the listing to contain\n"
                                                     << part << "actual listing:\n"
                                                     << listing;
  }
}

TEST(PluginLoaderTest, ListPluginsFailsOnlyWhenTheFolderCannotBeRead) {
  TempFolder scratch;
  // A folder apart from scratch, so that the output files written below are not in the folder
  // being listed.
  TempFolder modules;
  std::string problem;
  ASSERT_TRUE(PlaceFile(kNotAModule, modules.Path(), &problem)) << problem;
  // Named but never made.
  std::string missing = JoinPath(scratch.Path(), "no_such_folder");
  std::string aFile = JoinPath(modules.Path(), kNotAModule);

  struct Case {
    const char* label;
    std::string folder;
    // Refusals alone still give 0; a folder that cannot be read gives 2.
    int exitCode;
    // An empty part is found in any text, so that stream is then not checked.
    const char* outPart;
    const char* errPart;
  };
  const Case cases[] = {
      {"only refused modules", modules.Path(), 0, "refused notamodule.dlt: ", ""},
      {"missing folder", missing, 2, "", "\\no_such_folder\" does not exist"},
      {"a file, not a folder", aFile, 2, "", "is a file, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string outPath = JoinPath(scratch.Path(), "out.txt");
    std::string errPath = JoinPath(scratch.Path(), "err.txt");
    // Opening with "w" empties what the case before wrote to the same file.
    FILE* out = std::fopen(outPath.c_str(), "w");
    FILE* err = std::fopen(errPath.c_str(), "w");
    ASSERT_TRUE(out != nullptr && err != nullptr) << outPath;
    int exitCode = ListPlugins(c.folder, out, err);
    // Both files are closed before they are read, or text still in the buffers would be missed.
    std::fclose(out);
    std::fclose(err);
    std::string outText = ReadFile(outPath), errText = ReadFile(errPath);
    EXPECT_EQ(c.exitCode, exitCode) << "out:\n" << outText << "err:\n" << errText;
    EXPECT_NE(outText.find(c.outPart), std::string::npos) << "out:\n" << outText;
    EXPECT_NE(errText.find(c.errPart), std::string::npos) << "err:\n" << errText;
  }
}

}  // namespace
