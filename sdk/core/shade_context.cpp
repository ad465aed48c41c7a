#include "shade_context.h"

ShadeContext::~ShadeContext() = default;
