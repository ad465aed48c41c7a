// The plug-in loader against fixture modules that each break the contract in one way: which
// modules load, which are refused and why, and what reaches the class directory.
#include "plugin_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "class_desc.h"
#include "host_paths.h"
#include "plugin_listing.h"
#include "module_file_check.h"
#include "temp_folder.h"
#include "test_files.h"
#include "windows_error.h"

namespace {

const char kNotAModule[] = "notamodule.dlt";

// Changes a copied module: "from>to" replaces the bytes `from` by `to`, of the same length (an
// imported DLL's name, say); "machine XXXX" sets the PE header's machine to that hex number;
// "imports XXXXXXXX" the address of the table of imported DLLs. "far " before one of those puts
// a copy of the PE headers and section table at the end of the file, past 64 KB, points the DOS
// header at it and patches the copy; "far headers" only moves them.
bool PatchFile(const std::string& path, std::string patch, std::string* problem) {
  // Binary, unlike test_files.h's ReadFile, which reads text.
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  uint32_t header = 0;
  std::memcpy(&header, image.data() + 0x3c, 4);
  if (patch.rfind("far ", 0) == 0) {
    uint16_t optionalSize = 0, sections = 0;
    std::memcpy(&optionalSize, image.data() + header + 20, 2);
    std::memcpy(&sections, image.data() + header + 6, 2);
    std::string headers = image.substr(header, 24 + optionalSize + 40 * size_t(sections));
    image.resize(std::max<size_t>(image.size(), 70000));
    header = static_cast<uint32_t>(image.size());
    image += headers;
    std::memcpy(&image[0x3c], &header, 4);
    patch = patch.substr(4);
  }
  size_t arrow = patch.find('>');
  if (patch == "headers") {
    // moved, and nothing more
  } else if (patch.rfind("machine ", 0) == 0) {
    uint16_t machine = static_cast<uint16_t>(std::stoul(patch.substr(8), nullptr, 16));
    std::memcpy(&image[header + 4], &machine, 2);
  } else if (patch.rfind("imports ", 0) == 0) {
    uint32_t address = static_cast<uint32_t>(std::stoul(patch.substr(8), nullptr, 16));
    std::memcpy(&image[header + 24 + 96 + 8], &address, 4);  // data directory 1, the imports
  } else if (arrow != std::string::npos && arrow * 2 + 1 == patch.size()) {
    size_t at = image.find(patch.substr(0, arrow));
    if (at == std::string::npos) {
      *problem = path + " has no \"" + patch.substr(0, arrow) + "\" to patch";
      return false;
    }
    image.replace(at, arrow, patch.substr(arrow + 1));
  } else {
    *problem = "bad patch \"" + patch + "\"";
    return false;
  }
  WriteFile(path, image);
  return true;
}

// Puts `entry` into folder: "name=fixture.dlt" copies a fixture under another name, and
// "name=fixture.dlt|patch" patches the copy as PatchFile says; "name=text:words" writes a text
// file, as does kNotAModule; any other name is copied from bin/fixtures.
bool PlaceFile(const std::string& entry, const std::string& folder, std::string* problem) {
  size_t equals = entry.find('=');
  size_t bar = entry.find('|');
  std::string name = entry.substr(0, equals);
  std::string target = JoinPath(folder, name);
  std::string from =
      equals == std::string::npos ? name : entry.substr(equals + 1, bar - equals - 1);
  if (name == kNotAModule || from.rfind("text:", 0) == 0) {
    std::ofstream(target) << (name == kNotAModule
                                  ? "Plain text with a .dlt name: no module at all.\n"
                                  : from.substr(5));
    return true;
  }
  std::string source = JoinPath(JoinPath(ExeFolder(), "fixtures"), from);
  if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
    *problem =
        "cannot copy " + source + " to " + target + ", error " + std::to_string(GetLastError());
    return false;
  }
  return bar == std::string::npos || PatchFile(target, entry.substr(bar + 1), problem);
}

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

struct Refused {
  const char* file;
  const char* reasonPart;  // must appear in the reason
};

struct LoaderCase {
  const char* label;
  std::vector<std::string> files;   // placed as PlaceFile says
  std::vector<std::string> loaded;  // file names in load order
  std::vector<Refused> refused;     // in load order
  int classes;                      // classes in the directory afterwards
};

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
    // The system says "Module not found" of a file that is there: the reason names the DLL.
    {"a module that needs a DLL that is nowhere",
     {"needs_missing.dlt=fake_good.dlt|core.dll>cxre.dll"},
     {},
     {{"needs_missing.dlt",
       "not a loadable module: it needs cxre.dll, which is in none of the folders searched; "
       "LoadLibrary failed: "}},
     0},
    {"a module that needs a DLL beside it that is no module",
     {"needs_broken.dlt=fake_good.dlt|core.dll>cxre.dll", "cxre.dll=text:not a DLL"},
     {},
     {{"needs_broken.dlt",
       "cxre.dll, which cannot load: the file does not begin with the 'MZ' of a Windows "
       "executable; LoadLibrary failed: "}},
     0},
    {"a module built for another machine",
     {"x64.dlt=fake_good.dlt|machine 8664"},
     {},
     {{"x64.dlt",
       "not a loadable module: it is built for x86-64 (machine 0x8664); the host loads only "
       "32-bit x86 modules; LoadLibrary failed: "}},
     0},
    // Wine's loader does not come back from this one: it must never reach LoadLibrary.
    {"a module whose table of imports lies outside its sections",
     {"damaged.dlt=fake_good.dlt|imports 7ffffff0"},
     {},
     {{"damaged.dlt",
       "not a loadable module: its table of imported DLLs lies outside the file's sections: the "
       "file is damaged"}},
     0},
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

// The damage that must never reach LoadLibrary is found from the headers, wherever they lie.
TEST(PluginLoaderTest, FindsADamagedImportTableBeforeLoading) {
  const struct {
    const char* entry;
    const char* damage;
  } kCases[] = {
      {"good.dlt=fake_good.dlt", ""},
      {"near.dlt=fake_good.dlt|imports 7ffffff0", "its table of imported DLLs lies outside"},
      {"far.dlt=fake_good.dlt|far imports 7ffffff0", "its table of imported DLLs lies outside"},
      {"far_good.dlt=fake_good.dlt|far headers", ""},
  };
  TempFolder folder;
  ASSERT_TRUE(folder.Created()) << folder.Path();
  for (const auto& c : kCases) {
    std::string problem;
    ASSERT_TRUE(PlaceFile(c.entry, folder.Path(), &problem)) << problem;
    std::string name = c.entry;
    std::string damage = ModuleFileDamage(JoinPath(folder.Path(), name.substr(0, name.find('='))));
    if (*c.damage == '\0')
      EXPECT_EQ("", damage) << c.entry;
    else
      EXPECT_NE(std::string::npos, damage.find(c.damage)) << c.entry << ": " << damage;
  }
}

TEST(PluginLoaderTest, LoadsGoodModulesAndRefusesBadOnesWithTheReason) {
  for (const LoaderCase& c : kLoaderCases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    ASSERT_TRUE(folder.Created()) << folder.Path();
    for (const std::string& file : c.files) {
      std::string problem;
      ASSERT_TRUE(PlaceFile(file, folder.Path(), &problem)) << problem;
    }

    std::vector<std::string> loadedPaths;
    {
      ClassDirectory directory;
      PluginLoader loader(&directory);
      Failure failure;
      ASSERT_TRUE(loader.LoadFolder(folder.Path(), &failure)) << failure.message;

      EXPECT_EQ(c.loaded, LoadedNames(loader));
      std::vector<std::string> refusedNames;
      for (const Refused& r : c.refused) refusedNames.push_back(r.file);
      ASSERT_EQ(refusedNames, RefusedNames(loader));
      for (size_t i = 0; i < c.refused.size(); ++i) {
        const PluginLoader::Refusal& refusal = loader.Refusals()[i];
        EXPECT_NE(refusal.reason.find(c.refused[i].reasonPart), std::string::npos)
            << refusal.fileName << ": expected the reason to contain\n  " << c.refused[i].reasonPart
            << "\nactual reason:\n  " << refusal.reason;
        EXPECT_EQ(nullptr, GetModuleHandleA(refusal.path.c_str()))
            << refusal.fileName << " was refused but is still loaded";
      }

      // Every class in the directory belongs to a loaded module and is found under its own ID.
      EXPECT_EQ(c.classes, directory.Count());
      std::set<const PluginModule*> loaded;
      for (const auto& module : loader.Modules()) {
        loaded.insert(module.get());
        loadedPaths.push_back(module->path);
        for (ClassDesc* desc : module->classes) {
          const ClassDirectory::Entry* entry = directory.Find(desc->ClassID());
          ASSERT_NE(nullptr, entry)
              << module->fileName << ": " << desc->ClassName() << " is not in the directory";
          EXPECT_EQ(desc, entry->desc) << desc->ClassName();
          EXPECT_EQ(module.get(), entry->module) << desc->ClassName();
        }
      }
      for (const auto& idAndEntry : directory.Entries()) {
        EXPECT_EQ(1u, loaded.count(idAndEntry.second.module))
            << ClassIdText(idAndEntry.first) << " belongs to no loaded module";
      }
    }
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
  EXPECT_FALSE(loader.LoadModule(JoinPath(folder.Path(), kNotAModule)));
  ASSERT_EQ(1u, loader.Refusals().size());
  // ERROR_BAD_EXE_FORMAT, after the system's text, which names the file where it says %1.
  const std::string& reason = loader.Refusals()[0].reason;
  size_t failed = reason.find("LoadLibrary failed: ");
  ASSERT_NE(failed, std::string::npos) << reason;
  std::string systemPart = reason.substr(failed);
  EXPECT_NE(systemPart.find("notamodule.dlt"), std::string::npos) << reason;
  EXPECT_EQ(systemPart.find("%1"), std::string::npos) << reason;
  EXPECT_NE(systemPart.find(" (error 193)"), std::string::npos) << reason;
  EXPECT_EQ(systemPart.find("failed:  (error"), std::string::npos) << "no system text: " << reason;
}

// The system's texts go into sentences: no raw inserts, and no text about a missing message
// (what the system gives for a failure whose status has no Windows error of its own).
TEST(PluginLoaderTest, WindowsErrorTextsReadAsSentences) {
  const struct {
    DWORD error;
    const char* part;
  } cases[] = {
      {ERROR_BAD_EXE_FORMAT, "x.dlt"},
      {ERROR_MOD_NOT_FOUND, " (error 126)"},
      {ERROR_MR_MID_NOT_FOUND, "the system names no reason (error 317)"},
      {0xE0001234, "no text for this error (error 0xE0001234)"},
  };
  for (const auto& c : cases) {
    std::string text = WindowsErrorText(c.error, "x.dlt");
    EXPECT_NE(text.find(c.part), std::string::npos) << c.error << ": " << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << c.error << ": " << text;
    EXPECT_EQ(text.find("not found in file"), std::string::npos) << c.error << ": " << text;
  }
}

TEST(PluginLoaderTest, ListingShowsModulesClassesAndRefusals) {
  TempFolder folder;
  for (const char* file : {"fake_good.dlt", "fake_old_version.dlt", "fake_other.dlt"}) {
    std::string problem;
    ASSERT_TRUE(PlaceFile(file, folder.Path(), &problem)) << problem;
  }
  ClassDirectory directory;
  PluginLoader loader(&directory);
  Failure failure;
  ASSERT_TRUE(loader.LoadFolder(folder.Path(), &failure)) << failure.message;
  std::string listing = DescribePlugins(loader);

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

TEST(PluginLoaderTest, TheListingFailsOnlyWhenTheFolderCannotBeRead) {
  TempFolder scratch;
  TempFolder modules;
  std::string problem;
  ASSERT_TRUE(PlaceFile(kNotAModule, modules.Path(), &problem)) << problem;
  std::string missing = JoinPath(scratch.Path(), "no_such_folder");
  std::string aFile = JoinPath(modules.Path(), kNotAModule);

  struct Case {
    const char* label;
    std::string folder;
    bool listed;
    const char* outPart;
    const char* errPart;
  };
  const Case cases[] = {
      {"only refused modules", modules.Path(), true, "refused notamodule.dlt: ", ""},
      {"missing folder", missing, false, "", "\\no_such_folder\" does not exist"},
      {"a file, not a folder", aFile, false, "", "is a file, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string outPath = JoinPath(scratch.Path(), "out.txt");
    FILE* out = std::fopen(outPath.c_str(), "w");
    ASSERT_TRUE(out != nullptr) << outPath;
    ClassDirectory directory;
    PluginLoader loader(&directory);
    Failure failure;
    bool listed = LoadAndListPlugins(loader, c.folder, out, &failure);
    std::fclose(out);
    std::string outText = ReadFile(outPath);
    EXPECT_EQ(c.listed, listed) << "out:\n" << outText << "failure: " << failure.message;
    if (!c.listed) {
      EXPECT_EQ(ExitCode::kEnvironmentFailed, failure.code);
    }
    EXPECT_NE(outText.find(c.outPart), std::string::npos) << "out:\n" << outText;
    EXPECT_NE(failure.message.find(c.errPart), std::string::npos) << failure.message;
  }
}

}  // namespace
