// The classes of the module, in the order of their class ids. Each class's file ends with one
// ClassRegistration of its descriptor.
#pragma once

class ClassDesc;

struct ClassRegistration {
  explicit ClassRegistration(ClassDesc* desc);
};

int RegisteredClassCount();
ClassDesc* RegisteredClass(int i);  // null outside 0..count-1
