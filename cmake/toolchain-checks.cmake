# SPDX-License-Identifier: ISC
#
# What the toolchain files share: the packages a foreign build needs, all
# named at once when some are missing, and what it does when the user asks
# for it without its emulator.  A toolchain file that stops configure is
# followed by two more lines of CMake's own (no build program, no
# compiler set): the reason is the first error.

# prime_needs(PACKAGE...): a package the build needs and does not find.
macro(prime_needs)
	list(APPEND prime_missing ${ARGN})
endmacro()

# prime_emulator_missing(OPTION PACKAGE TARGET): for a build whose emulator,
# the cache entry OPTION, is false.  Packages whose tests never ran must not
# pass for tested ones.  When it was not found, the build needs PACKAGE,
# unless no test is built (BUILD_TESTING=OFF).  When the user set OPTION to
# OFF, asking for the build without running its tests, the tests report
# themselves skipped, and configure, at its end, and the packing of every
# package say that TARGET's packages are untested.
macro(prime_emulator_missing option package target)
	get_property(prime_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
	if(prime_in_try_compile OR (DEFINED BUILD_TESTING AND NOT BUILD_TESTING))
		# Nothing here runs a test.
	elseif(${option} MATCHES "-NOTFOUND$")
		prime_needs(${package})
		set(prime_or_untested " (or configure with -D${option}=OFF to build and package "
			"${target} without running its tests)")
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
		set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/untested.cmake)
		set(CPACK_PRIME_UNTESTED "${PRIME_UNTESTED}")
	endif()
endmacro()

# prime_stop_if_missing(TARGET): stops configure naming every package that
# prime_needs noted.
macro(prime_stop_if_missing target)
	if(prime_missing)
		list(JOIN prime_missing " " prime_missing)
		message(FATAL_ERROR "the ${target} build needs what is not installed here: "
			"apt-get install ${prime_missing}${prime_or_untested}")
	endif()
endmacro()
