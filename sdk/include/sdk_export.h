// Import and export markers of the SDK libraries. Each library defines its
// BUILDING_ macro while it is compiled; everyone else imports.
#pragma once

#ifdef BUILDING_SDK_UTIL
#define UTIL_API __declspec(dllexport)
#else
#define UTIL_API __declspec(dllimport)
#endif

#ifdef BUILDING_SDK_CORE
#define CORE_API __declspec(dllexport)
#else
#define CORE_API __declspec(dllimport)
#endif

#ifdef BUILDING_SDK_PARAMBLK2
#define PB2_API __declspec(dllexport)
#else
#define PB2_API __declspec(dllimport)
#endif

#ifdef BUILDING_SDK_BMM
#define BMM_API __declspec(dllexport)
#else
#define BMM_API __declspec(dllimport)
#endif
