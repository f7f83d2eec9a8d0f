# Debian arm64: 64-bit ARM, such as a Raspberry Pi 3, 4 or 5 with a 64-bit system.
# Debian's cross compiler g++-aarch64-linux-gnu; the programs run under qemu-aarch64-static.
#   cmake -S . -B build-cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# scripts/cross-test.sh arm64 builds and tests with it.
set(kalder_cross_triple aarch64-linux-gnu)
set(kalder_cross_processor aarch64)
set(kalder_cross_qemu aarch64)
set(kalder_cross_loader ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
