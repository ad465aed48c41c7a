// The classes that the host offers, as the SDK's own panels list them (the
// menu of a texture button). The class directory lives in the host, which
// registers a lister at start-up; without one every list is empty.
#pragma once

#include "class_id.h"
#include "sdk_export.h"

class ClassDesc;

// Writes up to `capacity` descriptors of public classes of `superClass` into
// `classes` and returns how many it wrote.
typedef int (*ClassLister)(void* context, SClass_ID superClass, ClassDesc** classes,
                           int capacity);

// Replaces the lister (null: none). The host calls it once, before any panel opens.
CORE_API void SetClassLister(ClassLister lister, void* context);
CORE_API int ListClasses(SClass_ID superClass, ClassDesc** classes, int capacity);
