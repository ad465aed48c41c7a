# Cross-compiles for 32-bit Windows with mingw-w64 and runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORVANTI_MINGW_TRIPLE i686-w64-mingw32)

# The -posix variants provide std::thread and std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${ORVANTI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTI_MINGW_TRIPLE}-g++-posix)
# LLVM's windres keeps the case of window class names in dialog templates
# ("CustButton"), where GNU windres writes them in capitals. The C compiler above
# preprocesses the scripts for it (windows-resources.cmake).
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_RC_FLAGS_INIT "--target=${ORVANTI_MINGW_TRIPLE}")

# Look for headers and libraries only in the mingw sysroot, so that nothing from the build
# machine's /usr/include or /usr/lib leaks into a Windows binary; programs run on the build
# machine are still found on its PATH.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest prefixes every test command with this.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
