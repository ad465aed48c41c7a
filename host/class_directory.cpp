/*
 * Maps class IDs to descriptors and the modules they came from, and lets panels list them by
 * superclass. OfferClassesToPanels registers a callback with the directory as its context, so the
 * directory must outlive that registration. Passing null withdraws it.
 */
#include "class_directory.h"

#include <cstdio>
#include <iterator>

#include "class_desc.h"
#include "class_list.h"

bool ClassDirectory::Add(const Class_ID& id, ClassDesc* desc, const PluginModule* module) {
  // A duplicate ID keeps the first entry and returns false.
  return entries_.emplace(id, Entry{desc, module}).second;
}

const ClassDirectory::Entry* ClassDirectory::Find(const Class_ID& id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

void ClassDirectory::RemoveModule(const PluginModule* module) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // erase returns the next entry, as the erased iterator is no longer valid. The descriptors are
    // not deleted.
    it = it->second.module == module ? entries_.erase(it) : std::next(it);
  }
}

namespace {

int ListDirectoryClasses(void* context, SClass_ID superClass, ClassDesc** classes, int capacity) {
  const auto* directory = static_cast<const ClassDirectory*>(context);
  int n = 0;
  for (const auto& entry : directory->Entries()) {
    ClassDesc* cd = entry.second.desc;
    // Matches beyond capacity are dropped without notice.
    if (n == capacity) break;
    if (cd->SuperClassID() == superClass && cd->IsPublic()) classes[n++] = cd;
  }
  return n;
}

}  // namespace

void OfferClassesToPanels(const ClassDirectory* directory) {
  SetClassLister(directory ? ListDirectoryClasses : nullptr,
                 const_cast<ClassDirectory*>(directory));
}

std::string ClassIdText(const Class_ID& id) {
  // The text takes 24 characters and a terminator.
  char text[32];
  std::snprintf(text, sizeof text, "(0x%08lx, 0x%08lx)", static_cast<unsigned long>(id.PartA()),
                static_cast<unsigned long>(id.PartB()));
  return text;
}
