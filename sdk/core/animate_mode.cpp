/*
 * Keeps one shared animate flag, storing any nonzero value as TRUE.
 */
#include "animate_mode.h"

namespace {
BOOL animateMode = FALSE;
}

void SetAnimateMode(BOOL on) { animateMode = on ? TRUE : FALSE; }
BOOL AnimateMode() { return animateMode; }
