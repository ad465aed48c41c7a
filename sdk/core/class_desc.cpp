/*
 * Gives class descriptors null defaults for internal name and instance handle.
 */
#include "class_desc.h"

ClassDesc::~ClassDesc() = default;
const char* ClassDesc::InternalName() { return nullptr; }
HINSTANCE ClassDesc::HInstance() { return nullptr; }
