#include "class_registry.h"

#include "class_desc.h"

namespace {

// Null before any constructor runs (constant initialisation), so that a registration in any
// file, made in any order during start-up, finds the list ready.
ClassRegistration* first;
int classCount;

}  // namespace

// Kept in the order of the class ids: files register in whatever order the linker gave their
// start-up code, and the host should list the classes the same way every time.
ClassRegistration::ClassRegistration(ClassDesc* desc) : desc_(desc) {
  ClassRegistration** at = &first;
  while (*at && !(desc->ClassID() < (*at)->desc_->ClassID())) at = &(*at)->next_;
  next_ = *at;
  *at = this;
  ++classCount;
}

int RegisteredClassCount() { return classCount; }

ClassDesc* RegisteredClass(int i) {
  if (i < 0) return nullptr;
  const ClassRegistration* r = first;
  for (; r && i > 0; --i) r = r->next_;
  return r ? r->desc_ : nullptr;
}
