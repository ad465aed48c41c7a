// Hooks into the SDK for the host's tests: leak counts and injected failures. They are exported
// by the SDK's libraries like the rest, but this header is not in sdk/include: plug-ins do not
// see it, and only targets that link sdk_testing (the tests) can include it.
#pragma once

#include "sdk_export.h"

// Objects of every module that exist now (Animatable and everything derived from it).
CORE_API int LiveAnimatables();

// How often InitCustomControls has been called in this process.
CORE_API int CustomControlsInitCalls();

// The allocation of the reference graph that comes after the next `after` ones fails once, as
// if memory had run out; -1 cancels it. The counting is per thread.
CORE_API void FailReferenceAllocation(int after);

// Bitmaps made by TheManager and not yet deleted.
BMM_API int LiveBitmaps();

// The next `count` calls of TheManager->Create fail as if memory had run out, so that callers'
// failure paths can be exercised. A call replaces any count still pending (0 cancels it); a
// Create that fails for a bad description uses one up too and reports that fault. The count is
// shared by all threads.
BMM_API void FailNextCreates(int count);
