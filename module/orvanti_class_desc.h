// OrvantiClassDesc: tells the host about the Orvanti texture and makes its
// instances. The host's ClassDesc2 part keeps the parameter block
// description, makes each texture's block and builds its rollup.
#pragma once

#include "class_desc2.h"

class OrvantiClassDesc : public ClassDesc2 {
 public:
  ~OrvantiClassDesc() override;
  int IsPublic() override;
  void* Create(BOOL loading = FALSE) override;
  const char* ClassName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const char* Category() override;
  const char* InternalName() override;
  HINSTANCE HInstance() override;
};

extern OrvantiClassDesc orvantiClassDesc;
