// ParamDlg: the editing panel of one material or texture in the material
// editor. The object's CreateParamDlg makes it; the editor keeps it while the
// object is shown, points it at another object of the same class with
// SetThing, and releases it with DeleteThis.
#pragma once

#include <windows.h>

#include "class_id.h"
#include "interval.h"

class ReferenceTarget;

class ParamDlg {
 public:
  virtual Class_ID ClassID() = 0;
  virtual void SetThing(ReferenceTarget* m) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual void SetTime(TimeValue t) = 0;
  virtual void ReloadDialog() = 0;  // every control shows the object's values again
  virtual void ActivateDlg(BOOL onOff) = 0;
  virtual void DeleteThis() = 0;

 protected:
  ~ParamDlg() = default;
};
