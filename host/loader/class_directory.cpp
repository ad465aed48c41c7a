/*
 * Keeps the classes of loaded modules in one map ordered by Class_ID and answers look-ups from it.
 * A search by ID uses the key, while searches by name or super class walk the entries and call
 * each ClassDesc, so a module's entries must go before its library is freed. The panels reach the
 * same map through a plain function that gets the directory back as its context.
 */
#include "class_directory.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "class_desc.h"
#include "class_list.h"

bool ClassDirectory::Add(const Class_ID& id, ClassDesc* desc, const PluginModule* module) {
  // emplace leaves an existing entry as it is, so the first module to register an ID keeps it.
  return entries_.emplace(id, Entry{desc, module}).second;
}

const ClassDirectory::Entry* ClassDirectory::Find(const Class_ID& id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

const ClassDirectory::Entry* ClassDirectory::FindByName(SClass_ID super,
                                                        const std::string& name) const {
  // The walk goes by Class_ID, so of two classes with the same name and super class the lower ID
  // is found, whatever the load order.
  for (const auto& entry : entries_) {
    ClassDesc* cd = entry.second.desc;
    if (cd->SuperClassID() == super && name == cd->ClassName()) return &entry.second;
  }
  return nullptr;
}

std::vector<std::string> ClassDirectory::NamesOf(SClass_ID super) const {
  std::vector<std::string> names;
  for (const auto& entry : entries_)
    if (entry.second.desc->SuperClassID() == super) names.push_back(entry.second.desc->ClassName());
  std::sort(names.begin(), names.end());
  return names;
}

void ClassDirectory::RemoveModule(const PluginModule* module) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // erase returns the next entry; stepping on from the erased one would be invalid.
    it = it->second.module == module ? entries_.erase(it) : std::next(it);
  }
}

namespace {

int ListDirectoryClasses(void* context, SClass_ID superClass, ClassDesc** classes, int capacity) {
  const auto* directory = static_cast<const ClassDirectory*>(context);
  int n = 0;
  for (const auto& entry : directory->Entries()) {
    ClassDesc* cd = entry.second.desc;
    // Tested before the store, so a capacity of 0 writes nothing.
    if (n == capacity) break;
    if (cd->SuperClassID() == superClass && cd->IsPublic()) classes[n++] = cd;
  }
  std::sort(classes, classes + n, [](ClassDesc* a, ClassDesc* b) {
    return std::string(a->ClassName()) < b->ClassName();
  });
  return n;
}

}  // namespace

void OfferClassesToPanels(const ClassDirectory* directory) {
  // The context parameter is not const, but ListDirectoryClasses casts it back to a const
  // directory.
  SetClassLister(directory ? ListDirectoryClasses : nullptr,
                 const_cast<ClassDirectory*>(directory));
}

const char* SuperClassName(SClass_ID id, const char* unknown) {
  switch (id) {
    case REF_TARGET_CLASS_ID:
      return "reference target";
    case MATERIAL_CLASS_ID:
      return "material";
    case TEXMAP_CLASS_ID:
      return "texture map";
    case PARAMETER_BLOCK2_CLASS_ID:
      return "parameter block";
  }
  return unknown;
}

std::string ClassIdText(const Class_ID& id) {
  char text[32];
  std::snprintf(text, sizeof text, "(0x%08lx, 0x%08lx)", static_cast<unsigned long>(id.PartA()),
                static_cast<unsigned long>(id.PartB()));
  return text;
}
