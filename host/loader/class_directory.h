// The class directory: every class that a loaded module offers, found by its Class_ID.
// A Class_ID names one class in the whole host, so a second class with a taken ID is refused.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "class_id.h"

class ClassDesc;
struct PluginModule;

class ClassDirectory {
 public:
  struct Entry {
    ClassDesc* desc;
    const PluginModule* module;  // the module whose LibClassDesc gave desc
  };

  // Registers desc under id; false, registering nothing, when id is taken.
  bool Add(const Class_ID& id, ClassDesc* desc, const PluginModule* module);
  // The entry for id, or null.
  const Entry* Find(const Class_ID& id) const;
  // The entry of super class `super` whose ClassName() is `name`, or null. Scene files name
  // classes this way.
  const Entry* FindByName(SClass_ID super, const std::string& name) const;
  // The class names of super class `super`, in order of name, for messages.
  std::vector<std::string> NamesOf(SClass_ID super) const;
  // Forgets every class of module, before the module is unloaded.
  void RemoveModule(const PluginModule* module);

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::map<Class_ID, Entry>& Entries() const { return entries_; }

 private:
  std::map<Class_ID, Entry> entries_;
};

// Lets the SDK's panels list the public classes of `directory` (the texture button's menu),
// in order of name; null withdraws it. The directory must outlive its offer.
void OfferClassesToPanels(const ClassDirectory* directory);

// A class ID as the host prints it: "(0x28bf542c, 0x27ea524f)".
std::string ClassIdText(const Class_ID& id);

// What a super class is called in the host's messages ("texture map", "material", ...), or
// `unknown` for one that the host does not know by name.
const char* SuperClassName(SClass_ID id, const char* unknown = nullptr);
