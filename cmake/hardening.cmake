# SPDX-License-Identifier: ISC
#
# The hardening a distribution gives its programs, as Debian's
# dpkg-buildflags does with hardening=+all: a stack protector, fortified
# library calls, stack-clash probes, control-flow protection on x86-64, and
# relocations read-only and bound at start.  Every target gets it, so that
# the tests run the code that ships.  A flag is added only where the
# toolchain takes it and the build's own CXXFLAGS and LDFLAGS say nothing
# of its feature: a distribution's own choice wins.  Windows gets the stack
# protector alone; its linker already gives ASLR, high-entropy addresses
# and NX by default.  A distribution that takes some of it away, as
# dpkg-buildflags' hardening=-stackprotector does by leaving a flag out,
# configures with -DPRIME_HARDENING=OFF and passes its own.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

option(PRIME_HARDENING "Build with the hardening flags, where the build's own flags do not choose" ON)
if(NOT PRIME_HARDENING)
	return()
endif()

set(prime_own_flags "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
set(prime_linux OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
	set(prime_linux ON)
endif()

# prime_harden(FEATURE FLAG...): adds the compile flags, or the link flags
# after LINK, unless the build's own flags match FEATURE.
function(prime_harden feature)
	if(prime_own_flags MATCHES "${feature}")
		message(STATUS "hardening: the build's own flags choose ${feature}")
		return()
	endif()
	cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMPILE;LINK")
	string(MAKE_C_IDENTIFIER "PRIME_TAKES${arg_COMPILE}${arg_LINK}" takes)
	set(CMAKE_REQUIRED_LINK_OPTIONS ${arg_LINK})
	if(arg_COMPILE)
		check_cxx_compiler_flag("${arg_COMPILE}" ${takes})
	else()
		check_linker_flag(CXX "${arg_LINK}" ${takes})
	endif()
	if(${takes})
		target_compile_options(prime_options INTERFACE ${arg_COMPILE})
		target_link_options(prime_options INTERFACE ${arg_LINK})
	endif()
endfunction()

# On the link line too, where mingw-w64 brings its libssp with it.
prime_harden(stack-protector COMPILE -fstack-protector-strong LINK -fstack-protector-strong)
if(prime_linux)
	prime_harden(stack-clash COMPILE -fstack-clash-protection)
	if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
		# Debian 12's libc.a and libstdc++.a are not built for CET, so a
		# static binary cannot be marked for it: the code has the end-branch
		# markers, and no promise is made beyond that.
		prime_harden(cf-protection COMPILE -fcf-protection)
	endif()
	prime_harden("relro" LINK LINKER:-z,relro)
	prime_harden("-z,now|-z now|BIND_NOW|bindnow" LINK LINKER:-z,now)
	# glibc's checks need the optimizer, and the sanitizers do the same
	# checks and more: only the optimized builds get them, unless their own
	# flags turn the optimizer off, and no sanitized one.
	if(NOT PRIME_SANITIZE AND NOT prime_own_flags MATCHES "_FORTIFY_SOURCE|-O0")
		target_compile_options(prime_options INTERFACE
			"$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
	endif()
endif()
