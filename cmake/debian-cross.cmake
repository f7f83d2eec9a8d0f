# Shared by the toolchain files beside it: a Linux target built with Debian's cross compiler for
# the GNU triple kalder_cross_triple (package g++-<triple>), whose C library is the one in
# /usr/<triple>, and whose programs CTest runs under qemu-user (package qemu-user-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${kalder_cross_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${kalder_cross_triple})

set(CMAKE_C_COMPILER ${kalder_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${kalder_cross_triple}-g++)

# Libraries, headers and packages come from the target's root only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${kalder_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(kalder_cross_qemu_program
  NAMES qemu-${kalder_cross_qemu}-static qemu-${kalder_cross_qemu})
# The emulator starts the target's loader from /usr/<triple>, which loads the program and its
# libraries from there. qemu's -L would do the same by showing /usr/<triple> in place of the
# root for every path that exists there, "/" and /lib among them, and tests that look at the
# root would see the wrong directory.
if(kalder_cross_qemu_program)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kalder_cross_qemu_program}
    /usr/${kalder_cross_triple}/lib/${kalder_cross_loader}
    --library-path /usr/${kalder_cross_triple}/lib)
endif()
