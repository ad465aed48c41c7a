/*
 * Answers the host's questions about one class from values fixed at construction, except the
 * display name, which is loaded from the module's string table on the first request and kept.
 */
#include "std_class_desc.h"

#include <cstring>

#include "stdmaps_instance.h"

StdClassDesc::StdClassDesc(int nameId, const char* internalName, Class_ID classId,
                           SClass_ID superClassId, const char* category, CreateFn create)
    : nameId_(nameId),
      internalName_(internalName),
      classId_(classId),
      superClassId_(superClassId),
      category_(category),
      create_(create),
      name_{} {}

int StdClassDesc::IsPublic() { return TRUE; }

// A scene being loaded gets the same fresh instance; the host then fills in its references and
// its saved data.
void* StdClassDesc::Create(BOOL) { return create_(); }

const char* StdClassDesc::ClassName() {
  if (!name_[0]) {
    const char* text = GetString(nameId_);
    // Nothing is stored on failure, so a later call tries again.
    if (!text) return nullptr;
    // At most 63 characters are copied; the constructor zeroed name_, so its last byte still ends
    // a longer text.
    std::strncpy(name_, text, sizeof name_ - 1);
  }
  return name_;
}

SClass_ID StdClassDesc::SuperClassID() { return superClassId_; }
Class_ID StdClassDesc::ClassID() { return classId_; }
const char* StdClassDesc::Category() { return category_; }
const char* StdClassDesc::InternalName() { return internalName_; }
HINSTANCE StdClassDesc::HInstance() { return stdmapsInstance; }
