# SPDX-License-Identifier: ISC
#
# Debian's cross compilers for CMAKE_SYSTEM_PROCESSOR, set by the toolchain
# file that includes this one.  The C compiler is named too: GoogleTest's
# project enables C, and would otherwise probe the host's cc.
#
# A machine without binfmt_misc runs no foreign binary by itself, so the
# tests run under qemu-user, named here; -L points it at the target's
# dynamic loader and libraries, which the test programs link against.
# Without the emulator the program and its packages are still built, and
# the tests that would run a foreign binary report themselves skipped;
# -DPRIME_QEMU=OFF asks for that even where qemu is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(prime_triple ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
find_program(PRIME_CROSS_CXX ${prime_triple}-g++)
if(NOT PRIME_CROSS_CXX)
	message(FATAL_ERROR "${prime_triple}-g++ is not installed: the packages that this preset "
		"needs are named in CONTRIBUTING.md's preset table")
endif()
set(CMAKE_C_COMPILER ${prime_triple}-gcc)
set(CMAKE_CXX_COMPILER ${prime_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${prime_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(PRIME_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
if(PRIME_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIME_QEMU} -L /usr/${prime_triple})
endif()
