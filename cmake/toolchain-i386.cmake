# Debian i386: 32-bit x86 (i686).
# Debian's cross compiler g++-i686-linux-gnu; the programs run under qemu-i386-static.
#   cmake -S . -B build-cross-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake
# scripts/cross-test.sh i386 builds and tests with it.
set(kalder_cross_triple i686-linux-gnu)
set(kalder_cross_processor i686)
set(kalder_cross_qemu i386)
set(kalder_cross_loader ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
