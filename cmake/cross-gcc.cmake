# SPDX-License-Identifier: ISC
#
# Debian's cross compiler for PRIME_ARCH, a Debian architecture, which the
# cross presets set to their own name: its triple, emulator and the rest
# are its row of architectures.txt.  The C compiler is named too:
# GoogleTest's project enables C, and would otherwise probe the host's cc.
#
# A machine without binfmt_misc runs no foreign binary by itself, so the
# tests run under qemu-user, named here; -L points it at the target's
# dynamic loader and libraries, which the test programs link against.
# Without the compiler or the emulator configure stops and names the
# packages, unless the user asks for the build without running the tests,
# -DPRIME_QEMU=OFF:
# then they report themselves skipped, and configure and the packing say
# that the packages are untested.
#
# Whether this machine's kernel runs the target's programs itself (i386 on
# most amd64 kernels, but not on one built without IA-32 emulation) is
# not known from the names: configure links a small static program and
# runs it, and says what it found.  Where it runs, no emulator is used:
# the static program runs as it is, and the test programs, linked
# dynamically, through the target's own loader from its cross glibc, since
# no loader of its own is installed where their headers look.
# -DPRIME_RUNS_HERE=OFF takes the emulator all the same, to try that road
# on a kernel that would not need it.
set(PRIME_ARCH "" CACHE STRING "The Debian architecture to build for, a row of architectures.txt")
# try_compile's projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PRIME_ARCH PRIME_RUNS_HERE)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-checks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
prime_architecture(debian "${PRIME_ARCH}" prime)
if(NOT prime_found OR PRIME_ARCH STREQUAL "amd64")
	message(FATAL_ERROR "PRIME_ARCH is '${PRIME_ARCH}', which names no foreign target "
		"in ${prime_architectures}")
endif()
set(CMAKE_SYSTEM_NAME Linux)
# The name the tarball and messages give the target, as rpm gives it.
set(CMAKE_SYSTEM_PROCESSOR ${prime_rpm})
# Debian names each cross compiler's package after its triple.
find_program(PRIME_CROSS_CXX ${prime_triple}-g++)
if(NOT PRIME_CROSS_CXX)
	prime_needs(g++-${prime_triple})
endif()
set(CMAKE_C_COMPILER ${prime_triple}-gcc)
set(CMAKE_CXX_COMPILER ${prime_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${prime_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED PRIME_RUNS_HERE AND PRIME_CROSS_CXX)
	set(prime_probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/prime-runs-here)
	file(WRITE ${prime_probe_dir}/probe.c "int main(void) { return 0; }\n")
	execute_process(COMMAND ${prime_triple}-gcc -static -o probe probe.c
		WORKING_DIRECTORY ${prime_probe_dir} RESULT_VARIABLE prime_linked
		OUTPUT_QUIET ERROR_QUIET)
	set(prime_ran 1)
	if(prime_linked EQUAL 0)
		execute_process(COMMAND ${prime_probe_dir}/probe RESULT_VARIABLE prime_ran
			OUTPUT_QUIET ERROR_QUIET)
	endif()
	set(prime_runs OFF)
	set(prime_how "do not run on this machine's kernel")
	if(prime_ran STREQUAL "0")
		set(prime_runs ON)
		set(prime_how "run on this machine's kernel")
	endif()
	set(PRIME_RUNS_HERE ${prime_runs} CACHE BOOL
		"Whether this machine runs ${PRIME_ARCH} programs itself, as configure found")
	set(PRIME_RUNS_HERE_FOUND "${prime_how}" CACHE INTERNAL "What configure's probe found")
endif()
get_property(prime_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
get_property(prime_said GLOBAL PROPERTY PRIME_RUNS_HERE_SAID)
if(NOT prime_in_try_compile AND NOT prime_said AND DEFINED PRIME_RUNS_HERE)
	set_property(GLOBAL PROPERTY PRIME_RUNS_HERE_SAID ON)
	set(prime_how "${PRIME_RUNS_HERE_FOUND}")
	if(NOT prime_how)
		set(prime_how "are taken to run here or not as PRIME_RUNS_HERE says")
	endif()
	if(PRIME_RUNS_HERE)
		message(STATUS "${PRIME_ARCH} programs ${prime_how}: tested natively")
	else()
		message(STATUS "${PRIME_ARCH} programs ${prime_how}: tested under ${prime_emulator}")
	endif()
endif()
if(PRIME_RUNS_HERE)
	file(GLOB prime_loader /usr/${prime_triple}/lib/ld-linux*.so.*)
	list(LENGTH prime_loader prime_loaders)
	if(prime_loaders EQUAL 0)
		prime_needs(libc6-${PRIME_ARCH}-cross)
	elseif(prime_loaders GREATER 1)
		string(REPLACE ";" ", " prime_loader "${prime_loader}")
		message(FATAL_ERROR "more than one dynamic loader for the test programs in "
			"/usr/${prime_triple}/lib, and no way to tell which: ${prime_loader}")
	endif()
	set(CMAKE_CROSSCOMPILING_EMULATOR ${prime_loader} --library-path /usr/${prime_triple}/lib)
else()
	# qemu-user-static's name, or qemu-user's.
	find_program(PRIME_QEMU NAMES ${prime_emulator}-static ${prime_emulator})
	if(PRIME_QEMU)
		set(CMAKE_CROSSCOMPILING_EMULATOR ${PRIME_QEMU} -L /usr/${prime_triple})
	else()
		prime_emulator_missing(PRIME_QEMU qemu-user-static ${PRIME_ARCH})
	endif()
endif()
prime_stop_if_missing(${PRIME_ARCH})
