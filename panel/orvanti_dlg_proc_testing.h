// For the module's tests only, apart from OrvantiDlgProc's own header: how many procedures exist
// now, so that a test sees each one go. Nothing in the module calls it.
#pragma once

int LiveOrvantiDlgProcs();
