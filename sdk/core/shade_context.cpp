#include "shade_context.h"

ShadeContext::~ShadeContext() = default;

Point3 ShadeContext::DUVW(int) { return Point3(0, 0, 0); }
Point3 ShadeContext::N() { return Point3(0, 0, 1); }
Point3 ShadeContext::V() { return Point3(0, 0, -1); }
BOOL ShadeContext::InMtlEditor() { return FALSE; }
