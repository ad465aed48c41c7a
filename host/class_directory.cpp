#include "class_directory.h"

#include <cstdio>
#include <iterator>

bool ClassDirectory::Add(const Class_ID& id, ClassDesc* desc, const PluginModule* module) {
  return entries_.emplace(id, Entry{desc, module}).second;
}

const ClassDirectory::Entry* ClassDirectory::Find(const Class_ID& id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

void ClassDirectory::RemoveModule(const PluginModule* module) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.module == module ? entries_.erase(it) : std::next(it);
  }
}

std::string ClassIdText(const Class_ID& id) {
  char text[32];
  std::snprintf(text, sizeof text, "(0x%08lx, 0x%08lx)", static_cast<unsigned long>(id.PartA()),
                static_cast<unsigned long>(id.PartB()));
  return text;
}
