# Windows x86-64: a native kalder.exe, linked statically so that it needs no DLL beside it.
# Debian's mingw-w64 cross compiler with POSIX threads (g++-mingw-w64-x86-64-posix); the programs
# run under wine (package wine64).
#   cmake -S . -B build-cross-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win64.cmake
set(kalder_cross_triple x86_64-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER ${kalder_cross_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kalder_cross_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${kalder_cross_triple}-windres)

# Libraries, headers and packages come from the target's root only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${kalder_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the thread library linked in, so kalder.exe runs on its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# wine64 itself where Debian keeps it: the wine wrapper looks for a 32-bit wine first and says
# so on the error output of every program it starts.
find_program(kalder_cross_wine_program NAMES wine64 wine PATHS /usr/lib/wine)
if(kalder_cross_wine_program)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kalder_cross_wine_program})
endif()
