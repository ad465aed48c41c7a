/*
 * Forwards class queries to one registered callback, handing back its context pointer.
 */
#include "class_list.h"

namespace {

ClassLister registered = nullptr;
void* registeredContext = nullptr;

}  // namespace

void SetClassLister(ClassLister lister, void* context) {
  registered = lister;
  registeredContext = context;
}

int ListClasses(SClass_ID superClass, ClassDesc** classes, int capacity) {
  if (!registered || !classes || capacity <= 0) return 0;
  int n = registered(registeredContext, superClass, classes, capacity);
  // Held to 0..capacity: with capacity 4, -1 gives 0 and 9 gives 4.
  return n < 0 ? 0 : (n > capacity ? capacity : n);
}
