// The plug-in loader: finds the *.dlt modules of a folder, checks each against the contract of
// plugin_api.h and registers the classes of those it accepts in a class directory.
//
// A module is refused, freed again and registers nothing when it cannot be loaded, lacks one of
// the five exports, reports another LibVersion, gives a null class descriptor below its
// LibNumberClasses, or offers a class whose ID is taken. Refusals are collected with their
// reasons; they never stop the other modules from loading.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "class_directory.h"
#include "exit_code.h"
#include "plugin_module.h"

class PluginLoader {
 public:
  struct Refusal {
    std::string fileName;
    std::string path;
    std::string reason;  // says what is wrong, without the file name
  };

  explicit PluginLoader(ClassDirectory* directory);
  // Unregisters the classes and unloads the modules, the last loaded first.
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // Loads every *.dlt file of `folder` in order of name. False, with *failure set, only when the
  // folder itself cannot be read: an environment failure, since the folder is the installation's.
  [[nodiscard]] bool LoadFolder(const std::string& folder, Failure* failure);

  // Loads one module; false when it is refused, and then Refusals().back() says why.
  bool LoadModule(const std::string& path);

  const std::vector<std::unique_ptr<PluginModule>>& Modules() const { return modules_; }
  const std::vector<Refusal>& Refusals() const { return refusals_; }
  const ClassDirectory& Directory() const { return *directory_; }

 private:
  // The reason `module`'s exports or classes break the contract, or empty when they don't.
  std::string CheckContract(PluginModule* module);

  ClassDirectory* directory_;
  std::vector<std::unique_ptr<PluginModule>> modules_;
  std::vector<Refusal> refusals_;
};
