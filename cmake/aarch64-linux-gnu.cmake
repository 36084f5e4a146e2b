# SPDX-License-Identifier: ISC
#
# 64-bit Arm, with g++-aarch64-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-gcc.cmake)
