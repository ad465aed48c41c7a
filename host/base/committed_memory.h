// The memory the process has committed: what it holds, and what its heaps keep of what it freed,
// which stays in their segments' address space where no large block can go. The check of what
// a render can fit measures a scene by it, before and after the scene is read.
#pragma once

#include <cstddef>

size_t CommittedBytes();
