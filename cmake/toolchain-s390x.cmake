# Debian s390x: 64-bit IBM Z, a big-endian machine.
# Debian's cross compiler g++-s390x-linux-gnu; the programs run under qemu-s390x-static.
#   cmake -S . -B build-cross-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake
# scripts/cross-test.sh s390x builds and tests with it.
set(kalder_cross_triple s390x-linux-gnu)
set(kalder_cross_processor s390x)
set(kalder_cross_qemu s390x)
set(kalder_cross_loader ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
