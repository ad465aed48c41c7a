#include "class_registry.h"

#include <cassert>

#include "class_desc.h"

namespace {

// Zero before any constructor runs (constant initialisation), so that a registration in any
// file, made in any order during start-up, finds the table ready.
constexpr int kMaxClasses = 16;
ClassDesc* classes[kMaxClasses];
int classCount;

}  // namespace

// Kept in the order of the class ids: files register in whatever order the linker gave their
// start-up code, and the host should list the classes the same way every time.
ClassRegistration::ClassRegistration(ClassDesc* desc) {
  assert(classCount < kMaxClasses);
  if (classCount == kMaxClasses) return;
  int at = classCount;
  while (at > 0 && desc->ClassID() < classes[at - 1]->ClassID()) {
    classes[at] = classes[at - 1];
    --at;
  }
  classes[at] = desc;
  ++classCount;
}

int RegisteredClassCount() { return classCount; }

ClassDesc* RegisteredClass(int i) { return i >= 0 && i < classCount ? classes[i] : nullptr; }
