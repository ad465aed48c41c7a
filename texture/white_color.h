// Opaque white: what the texture gives where it has no map to pass on.
#pragma once

#include "color.h"

extern const AColor WhiteColor;
