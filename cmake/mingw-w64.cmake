# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX threads flavour, whose
# C++ runtime links statically without further DLLs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# MZ_WINDOWS_PREFIX: where the cross-built libraries (libsndfile and its codecs) are.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MZ_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run the programs through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
