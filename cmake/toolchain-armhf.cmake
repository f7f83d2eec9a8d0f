# Debian armhf: 32-bit ARMv7 or later with hardware floating point, such as a Raspberry Pi 2 or
# newer with a 32-bit system (not the ARMv6 Pi 1 and Zero).
# Debian's cross compiler g++-arm-linux-gnueabihf; the programs run under qemu-arm-static.
#   cmake -S . -B build-cross-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# scripts/cross-test.sh armhf builds and tests with it.
set(kalder_cross_triple arm-linux-gnueabihf)
set(kalder_cross_processor armv7l)
set(kalder_cross_qemu arm)
set(kalder_cross_loader ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
