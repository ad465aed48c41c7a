// The identity of the module's one class.
#pragma once

#include "class_id.h"

extern const Class_ID ORVANTI_CLASS_ID;  // (0x28bf542c, 0x27ea524f)
