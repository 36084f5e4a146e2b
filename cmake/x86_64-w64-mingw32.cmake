# SPDX-License-Identifier: ISC
#
# 64-bit Windows, with Debian's g++-mingw-w64-x86-64.  The -posix variants:
# the win32 threading model has no std::thread or std::mutex, which the
# tests use.  The tests run under wine, started by wine-run, which keeps the
# wine prefix in the build tree.  Without wine configure stops and names
# its package, unless the user asks for the build without running the
# tests, -DPRIME_WINE=OFF: then they report themselves skipped, and
# configure and the packing say that the zip is untested.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-checks.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(prime_triple x86_64-w64-mingw32)
find_program(PRIME_CROSS_CXX ${prime_triple}-g++-posix)
if(NOT PRIME_CROSS_CXX)
	prime_needs(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix)
endif()
set(CMAKE_C_COMPILER ${prime_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${prime_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${prime_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${prime_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows has no libstdc++, libgcc or winpthread DLL of its own: every
# program, the tests too, carries them, and runs wherever it is copied.
# ld writes the link's time into a PE header unless told not to, and two
# builds of one commit must give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
find_program(PRIME_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(PRIME_WINE)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run
		${CMAKE_BINARY_DIR}/wine ${PRIME_WINE})
else()
	prime_emulator_missing(PRIME_WINE wine64 windows)
endif()
prime_stop_if_missing(windows)
