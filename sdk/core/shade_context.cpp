/*
 * Fixed answers that read no state and ignore their arguments: an unlit, flat surface.
 */
#include "shade_context.h"

ShadeContext::~ShadeContext() = default;

Point3 ShadeContext::DUVW(int) { return Point3(0, 0, 0); }
Point3 ShadeContext::N() { return Point3(0, 0, 1); }
// Opposite to N(): their dot product is -1, a surface seen head on.
Point3 ShadeContext::V() { return Point3(0, 0, -1); }
BOOL ShadeContext::InMtlEditor() { return FALSE; }
int ShadeContext::NumLights() { return 0; }
// Both reference arguments stay unwritten when this returns FALSE.
BOOL ShadeContext::Light(int, Point3&, AColor&) { return FALSE; }
AColor ShadeContext::Ambient() { return AColor(0, 0, 0, 1); }
Point3 ShadeContext::DUVWdx(int) { return Point3(0, 0, 0); }
Point3 ShadeContext::DUVWdy(int) { return Point3(0, 0, 0); }
