// Animatable: the root of every object that the host manages. It carries the
// class identity, the tree of sub-anims that the host's track view shows and
// the parameter blocks of the object. Each default describes an object with
// none of these.
#pragma once

#include <windows.h>
// The system's GetClassName macro would rename the member below.
#undef GetClassName

#include "class_id.h"
#include "cstr.h"
#include "param_id.h"
#include "sdk_export.h"

class IParamBlock2;

class CORE_API Animatable {
 public:
  Animatable();
  virtual ~Animatable();

  // Releases the object in the module that made it; the host never deletes a
  // plug-in object with `delete` itself.
  virtual void DeleteThis();

  virtual void GetClassName(CStr& name);  // empty
  virtual Class_ID ClassID();             // (0, 0)
  virtual SClass_ID SuperClassID();       // 0

  virtual int NumSubs();                  // 0
  virtual Animatable* SubAnim(int i);     // null
  virtual CStr SubAnimName(int i);        // empty

  virtual int NumParamBlocks();                         // 0
  virtual IParamBlock2* GetParamBlock(int i);           // null
  virtual IParamBlock2* GetParamBlockByID(BlockID id);  // null

  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;
};

