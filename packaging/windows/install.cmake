# SPDX-License-Identifier: ISC
#
# What a Windows build installs, and its zip holds, side by side at the
# top: the program, the licence, a README of its own and the man page as
# plain text, since Windows has no man.  mingw-w64 links its runtime, winpthreads,
# libstdc++ and libgcc into the program, so the licence names theirs too.
find_program(PRIME_MANDOC mandoc)
find_program(PRIME_GROFF groff)
find_program(PRIME_COL col)
if(PRIME_MANDOC)
	set(prime_render ${PRIME_MANDOC} -T ascii)
elseif(PRIME_GROFF)
	set(prime_render ${PRIME_GROFF} -mandoc -Tascii -P-c)
endif()
if(NOT prime_render OR NOT PRIME_COL)
	message(FATAL_ERROR "The man page cannot be rendered as text for the zip: "
		"apt-get install mandoc bsdextrautils")
endif()
# Both renderers overstrike bold and underlined letters; col -bx leaves
# the plain letters, and spaces where it would write tabs.
set(prime_page ${PROJECT_SOURCE_DIR}/prime-number-solution.1)
add_custom_command(OUTPUT prime-number-solution.txt
	COMMAND ${prime_render} ${prime_page} | ${PRIME_COL} -bx > prime-number-solution.txt
	DEPENDS ${prime_page} VERBATIM)
add_custom_target(rendered_page ALL DEPENDS ${PROJECT_BINARY_DIR}/prime-number-solution.txt)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE prime_licence)
if(MINGW)
	# The runtime's version, as its own header states it.
	find_file(PRIME_MINGW_MAC _mingw_mac.h HINTS ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
	file(STRINGS "${PRIME_MINGW_MAC}" defines REGEX "#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) ")
	string(REGEX REPLACE "[^;]* ([0-9]+)(;|$)" "\\1." PRIME_MINGW_VERSION "${defines}")
	string(REGEX REPLACE "\\.$" "" PRIME_MINGW_VERSION "${PRIME_MINGW_VERSION}")
	if(NOT PRIME_MINGW_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
		message(FATAL_ERROR "No mingw-w64 version in _mingw_mac.h, which LICENSE.txt must name")
	endif()
	file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE-static prime_licence_static)
	string(APPEND prime_licence "\n${prime_licence_static}")
endif()
string(CONFIGURE "${prime_licence}" prime_licence @ONLY)
file(GENERATE OUTPUT LICENSE.txt CONTENT "${prime_licence}")
# A README for Windows users: the project's own is for building on Linux.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt @ONLY)

install(TARGETS prime-number-solution DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/README.txt
	${PROJECT_BINARY_DIR}/prime-number-solution.txt DESTINATION .)
