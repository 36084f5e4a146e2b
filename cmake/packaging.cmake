# SPDX-License-Identifier: ISC
#
# What is installed beside the program, and the release packages made from
# it with CPack: a Debian package and a tarball of the install tree, the same
# bytes from two builds of one commit.

# The man page and the changelog are installed compressed, as Debian Policy
# asks; -n keeps the build's time and the file name out of the bytes.
set(prime_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
set(prime_gzipped)
foreach(pair "prime-number-solution.1;${PROJECT_SOURCE_DIR}/prime-number-solution.1"
		"changelog;${CMAKE_CURRENT_LIST_DIR}/debian/changelog")
	list(GET pair 0 name)
	list(GET pair 1 source)
	add_custom_command(OUTPUT ${name}.gz
		COMMAND gzip -9n -c ${source} > ${name}.gz
		DEPENDS ${source} VERBATIM)
	list(APPEND prime_gzipped ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${prime_gzipped})

# A static binary carries the libraries linked into it: their licences go
# into the copyright file, and their Debian source versions, read from the
# packages that hold the archives the compiler links, into Built-Using.
file(READ ${CMAKE_CURRENT_LIST_DIR}/debian/copyright prime_copyright)
if(PRIME_LINKED_STATIC)
	file(READ ${CMAKE_CURRENT_LIST_DIR}/debian/copyright-static prime_copyright_static)
	string(APPEND prime_copyright "${prime_copyright_static}")
endif()
file(CONFIGURE OUTPUT copyright CONTENT "${prime_copyright}" @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/prime-number-solution.1.gz
	DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_BINARY_DIR}/copyright
	DESTINATION ${prime_doc})
# Only the Debian package takes it: it is lintian's, and a tarball has no
# lintian to read it.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
	DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
	RENAME ${PROJECT_NAME} COMPONENT deb EXCLUDE_FROM_ALL)

# Timestamps in the packages come from the source: the last commit's date,
# or a fixed one outside a git checkout.
set(PRIME_SOURCE_DATE_EPOCH 1797724800) # 2026-12-20
find_package(Git QUIET)
if(GIT_FOUND)
	execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
		WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
		OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
		RESULT_VARIABLE git_status ERROR_QUIET)
	if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
		set(PRIME_SOURCE_DATE_EPOCH ${commit_time})
	endif()
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The prime-number-solution authors")
set(CPACK_PACKAGE_CONTACT
	"The prime-number-solution authors <authors@prime-number-solution.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
	"tell whether an integer has a divisor up to its square root")
# The extended description, under the summary; no double quotes, which
# CPack's Debian generator does not keep.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
prime-number-solution reads one integer in decimal from standard input and
writes yes when no integer from 2 up to the ceiling of its square root
divides it, no when one does: for values above 3, yes means prime. It is
made to be run once per value by scripts and graders: it starts as fast as
a static program can, reads only the number from its input, and exits 0
for every input.]])
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PRIME_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_SYSTEM_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRIME_SOURCE_DATE_EPOCH ${PRIME_SOURCE_DATE_EPOCH})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(PRIME_LINKED_STATIC)
	set(built_using)
	foreach(archive libc.a libstdc++.a libgcc.a)
		execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
			OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
		file(REAL_PATH "${path}" path)
		execute_process(COMMAND dpkg-query -S ${path}
			OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
		string(REGEX REPLACE ":.*" "" owner "${owner}")
		if(NOT status EQUAL 0 OR owner STREQUAL "")
			message(WARNING "No Debian package holds ${path}: the package has no Built-Using")
			set(built_using)
			break()
		endif()
		execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})"
			${owner} OUTPUT_VARIABLE source)
		list(APPEND built_using "${source}")
	endforeach()
	list(REMOVE_DUPLICATES built_using)
	list(JOIN built_using ", " CPACK_PRIME_BUILT_USING)
else()
	set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-generator.cmake)
include(CPack)
