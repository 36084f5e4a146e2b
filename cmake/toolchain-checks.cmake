# SPDX-License-Identifier: ISC
#
# What the toolchain files share: how they stop configure, and what a
# foreign build does when the emulator that runs its tests is missing.
set(prime_toolchain_checks_dir ${CMAKE_CURRENT_LIST_DIR})

# prime_stop(REASON...): stops configure with REASON, and nothing else;
# the caller returns at once.  CMake reads a toolchain file while it
# enables the first language, and an error raised there is followed by a
# misleading one, that no build program for Ninja was found: the search
# for it goes on, and fails once an error has occurred.  So the toolchain
# file names the reason, and stop.cmake, read as the project's first
# include, after the toolchain and before any language is enabled, stops
# there with it.  The compilers must be named all the same, or CMake adds
# that it has none once it has stopped.
macro(prime_stop)
	string(CONCAT prime_stop_reason ${ARGN})
	list(PREPEND CMAKE_PROJECT_TOP_LEVEL_INCLUDES ${prime_toolchain_checks_dir}/stop.cmake)
	foreach(prime_language C CXX)
		if(NOT CMAKE_${prime_language}_COMPILER)
			set(CMAKE_${prime_language}_COMPILER false)
		endif()
	endforeach()
endmacro()

# prime_without_emulator(OPTION PROGRAM PACKAGE TARGET): for a build whose
# emulator, the cache entry OPTION, is false.  Packages whose tests never
# ran must not pass for tested ones.  When PROGRAM was not found, configure
# stops and names PACKAGE, unless no test is built (BUILD_TESTING=OFF).
# When the user set OPTION to OFF, asking for the build without running
# its tests, the tests report themselves skipped, and configure, at its
# end, and the packing of every package say that TARGET's packages are
# untested.
macro(prime_without_emulator option program package target)
	get_property(prime_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
	if(prime_in_try_compile OR (DEFINED BUILD_TESTING AND NOT BUILD_TESTING))
		# Nothing here runs a test.
	elseif(${option} MATCHES "-NOTFOUND$")
		prime_stop("${program} is not installed, and the tests of this ${target} build "
			"run under it: apt-get install ${package}, or configure with -D${option}=OFF "
			"to build and package ${target} without running its tests")
	else()
		string(CONCAT PRIME_UNTESTED "the ${target} packages are untested: ${option} is OFF, "
			"so none of this build's tests runs its programs (they report themselves skipped)")
		# Said last, where the end of configure's output shows it; the
		# toolchain file is read more than once by each configure.
		get_property(prime_said GLOBAL PROPERTY PRIME_UNTESTED_SAID)
		if(NOT prime_said)
			set_property(GLOBAL PROPERTY PRIME_UNTESTED_SAID ON)
			cmake_language(DEFER CALL message WARNING "${PRIME_UNTESTED}")
		endif()
		# CPack runs the scripts in this list for each package it makes,
		# with every CPACK_ variable of the build.
		set(CPACK_PRE_BUILD_SCRIPTS ${prime_toolchain_checks_dir}/untested.cmake)
		set(CPACK_PRIME_UNTESTED "${PRIME_UNTESTED}")
	endif()
endmacro()
