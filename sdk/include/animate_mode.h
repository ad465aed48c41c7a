// The host's animate mode. While it is on, setting an animatable parameter at a
// time makes a key at that time instead of changing the parameter everywhere.
#pragma once

#include <windows.h>

#include "sdk_export.h"

CORE_API void SetAnimateMode(BOOL on);
CORE_API BOOL AnimateMode();
