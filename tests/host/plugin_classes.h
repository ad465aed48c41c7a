// The real plug-ins, loaded once per test program, with two class directories:
// every class, and every class but those of orvanti.dlt, as a host without that
// module sees a scene. A folder that does not load fails the test that first asks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "class_directory.h"
#include "host_paths.h"
#include "plugin_loader.h"
#include "plugin_module.h"

struct PluginClasses {
  ClassDirectory all;
  ClassDirectory withoutOrvanti;
  std::unique_ptr<PluginLoader> loader;

  static PluginClasses& Get() {
    static PluginClasses* classes = Make();
    return *classes;
  }

 private:
  static PluginClasses* Make() {
    auto* c = new PluginClasses;
    c->loader.reset(new PluginLoader(&c->all));
    Failure failure;
    EXPECT_TRUE(c->loader->LoadFolder(DefaultPluginFolder(), &failure)) << failure.message;
    for (const auto& entry : c->all.Entries()) {
      const std::string& path = entry.second.module->path;
      if (path.find("orvanti.dlt") == std::string::npos)
        c->withoutOrvanti.Add(entry.first, entry.second.desc, entry.second.module);
    }
    return c;
  }
};
