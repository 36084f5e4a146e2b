# SPDX-License-Identifier: ISC
#
# The hardening of every target, so that the tests run the code that
# ships.  Debian 12's dpkg-buildflags with hardening=+all gives
# -fstack-protector-strong, -D_FORTIFY_SOURCE=2, -Wl,-z,relro -Wl,-z,now,
# PIE (by GCC's own default) and the format warnings; this gives rather:
#
#   -fstack-protector-strong  as dpkg does: a canary in each function with
#                             an array or a local whose address is taken.
#   -D_FORTIFY_SOURCE=3       not dpkg's 2: with glibc 2.34 and GCC 12 the
#                             fortified calls check sizes known only at run
#                             time too, not only those the compiler knows.
#                             In optimized builds alone, since the checks
#                             need the optimizer, and in no sanitized one,
#                             the sanitizers doing the same checks and more.
#   -fstack-clash-protection  not given by dpkg 1.21: each page of a large
#                             frame or alloca is touched in turn, so that
#                             none jumps the guard page below the stack into
#                             other memory (riscv64's GCC 12 probes alloca
#                             and variable-length arrays alone).
#   -fcf-protection           not given by dpkg 1.21; x86-64 and i386 only:
#                             the end-branch markers of Intel CET.  Debian
#                             12's libc.a, libstdc++.a and start-up files
#                             lack them, so the linker marks no binary for
#                             CET: they cost a few bytes, and promise nothing.
#   -z relro, -z now          as dpkg does: the data that relocations
#                             write, the GOT among it, made read-only once
#                             they are done, and all of them done at start.
#
# PIE is CMakeLists.txt's (static-pie where the toolchain can link it), and
# the format warnings are left to the warnings of warnings.cmake: they
# change no code, and the program's one format string is a literal.  On
# Linux alone but the stack protector: Windows gets that one, from
# mingw-w64's libssp, and its linker already gives ASLR, high-entropy
# addresses and NX by default.
#
# A build given flags from outside, in the CXXFLAGS or LDFLAGS of its
# first configure's environment or as CMAKE_CXX_FLAGS or
# CMAKE_EXE_LINKER_FLAGS, as every distribution's build is, gets none of
# these: its hardening is the flags' own, and a feature that they leave
# out (dpkg-buildflags' hardening=-stackprotector does so) stays out.
# PRIME_HARDENING, decided so at the first configure, says which; set ON
# beside such flags, a flag is added where the toolchain takes it and the
# build's own flags say nothing of its feature.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# A toolchain file's own link flags (mingw-w64's) are no flags from
# outside.
string(STRIP "${CMAKE_CXX_FLAGS}" prime_given_compile)
string(STRIP "${CMAKE_EXE_LINKER_FLAGS}" prime_given_link)
string(STRIP "${CMAKE_EXE_LINKER_FLAGS_INIT}" prime_toolchain_link)
set(prime_hardening_default ON)
if(NOT "$ENV{CXXFLAGS}$ENV{LDFLAGS}${prime_given_compile}" STREQUAL ""
		OR NOT prime_given_link STREQUAL prime_toolchain_link)
	set(prime_hardening_default OFF)
	if(NOT DEFINED CACHE{PRIME_HARDENING})
		message(STATUS "hardening: none of the project's own, the build being given flags")
	endif()
endif()
option(PRIME_HARDENING "Add the project's hardening flags (off where the build is given flags)"
	${prime_hardening_default})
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
		prime_harden(cf-protection COMPILE -fcf-protection)
	endif()
	prime_harden("relro" LINK LINKER:-z,relro)
	prime_harden("-z,now|-z now|BIND_NOW|bindnow" LINK LINKER:-z,now)
	# glibc's checks need the optimizer, and the sanitizers do the same
	# checks and more: only the optimized builds get them, unless their own
	# flags turn the optimizer off, and no sanitized one.
	if(NOT PRIME_SANITIZE AND NOT prime_own_flags MATCHES "_FORTIFY_SOURCE|-O0")
		target_compile_options(prime_options INTERFACE
			"$<$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
	endif()
endif()
