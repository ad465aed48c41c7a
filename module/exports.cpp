// The five functions through which the host learns about the module; the .def
// file exports them by name, with ordinals 1 to 5.
#include "orvanti_class_desc.h"
#include "plugin_api.h"
#include "resource.h"
#include "string_table.h"

extern "C" {

const char* LibDescription() { return GetString(IDS_LIB_DESCRIPTION); }

int LibNumberClasses() { return 1; }

ClassDesc* LibClassDesc(int i) { return i == 0 ? &orvantiClassDesc : nullptr; }

unsigned long LibVersion() { return PLUGIN_API_VERSION; }

// The module has no start-up work of its own, so the host may defer loading it
// until one of its classes is needed.
int CanAutoDefer() { return 1; }
}
