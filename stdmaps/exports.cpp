// The five functions through which the host learns about the module; stdmaps.def exports them
// by name, with ordinals 1 to 5.
#include "class_registry.h"
#include "stdmaps_instance.h"
#include "plugin_api.h"
#include "stdmaps_resource.h"

extern "C" {

const char* LibDescription() { return GetString(IDS_LIB_DESCRIPTION); }

int LibNumberClasses() { return RegisteredClassCount(); }

ClassDesc* LibClassDesc(int i) { return RegisteredClass(i); }

unsigned long LibVersion() { return PLUGIN_API_VERSION; }

// Nothing to set up at start-up: the host may load the module when a class is first needed.
int CanAutoDefer() { return 1; }
}
