// ClassDesc: what a module tells the host about one of its classes, and how the
// host makes instances of it.
#pragma once

#include <windows.h>

#include "class_id.h"
#include "sdk_export.h"

// Categories of the material editor's texture browser.
#define TEXMAP_CAT_2D "2D maps"
#define TEXMAP_CAT_3D "3D maps"
#define TEXMAP_CAT_COMP "Compositors"
#define TEXMAP_CAT_COLMOD "Color Mods"

class CORE_API ClassDesc {
 public:
  virtual ~ClassDesc();
  virtual int IsPublic() = 0;
  // A new instance, or null when none can be made. `loading` is set while a
  // scene is being read into it.
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual const char* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const char* Category() = 0;
  virtual const char* InternalName();  // null
  virtual HINSTANCE HInstance();       // null
};
