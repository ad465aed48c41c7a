// StdClassDesc: the descriptor of one class of the module: its name from the string table, its
// identity and category, and how to make an instance. The ClassDesc2 part keeps the class's
// parameter block description and makes each instance's block.
#pragma once

#include "class_desc2.h"

class StdClassDesc : public ClassDesc2 {
 public:
  using CreateFn = void* (*)();

  StdClassDesc(int nameId, const char* internalName, Class_ID classId, SClass_ID superClassId,
               const char* category, CreateFn create);

  int IsPublic() override;
  void* Create(BOOL loading = FALSE) override;  // null when memory runs out
  const char* ClassName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const char* Category() override;
  const char* InternalName() override;
  HINSTANCE HInstance() override;

 private:
  int nameId_;
  const char* internalName_;
  Class_ID classId_;
  SClass_ID superClassId_;
  const char* category_;
  CreateFn create_;
  char name_[64];  // the class's own copy, so that two class names can be held at once
};
