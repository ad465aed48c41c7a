// The contract between the host and a plug-in module. A module exports, by
// name, the five functions below; the host loads it only when all five are
// there and LibVersion() equals PLUGIN_API_VERSION.
#pragma once

#include "class_desc.h"

// release 3000, interface version 7, SDK revision 0
constexpr unsigned long PLUGIN_API_VERSION = (3000ul << 16) | (7ul << 8) | 0ul;

typedef const char* (*LibDescriptionFn)();
typedef int (*LibNumberClassesFn)();
typedef ClassDesc* (*LibClassDescFn)(int i);
typedef unsigned long (*LibVersionFn)();
typedef int (*CanAutoDeferFn)();
