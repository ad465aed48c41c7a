// The classes of the module, in the order of their class ids. Each class's file ends with one
// ClassRegistration of its descriptor, a static object that links itself into the list: the
// list needs no storage of its own, so that a module registers as many classes as it has.
#pragma once

class ClassDesc;

class ClassRegistration {
 public:
  explicit ClassRegistration(ClassDesc* desc);
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  friend ClassDesc* RegisteredClass(int i);
  ClassDesc* desc_;
  ClassRegistration* next_;
};

int RegisteredClassCount();
ClassDesc* RegisteredClass(int i);  // null outside 0..count-1
