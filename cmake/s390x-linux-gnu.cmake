# SPDX-License-Identifier: ISC
#
# IBM Z, big-endian, with g++-s390x-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-gcc.cmake)
