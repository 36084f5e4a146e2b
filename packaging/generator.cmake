# SPDX-License-Identifier: ISC
#
# Read by cpack once for each generator, before it installs and packs.

# Every timestamp in the packages is the source's, not the build's; a
# SOURCE_DATE_EPOCH that the packaging step is given wins over the one
# found at configure time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
	set(ENV{SOURCE_DATE_EPOCH} ${CPACK_PRIME_SOURCE_DATE_EPOCH})
endif()

# A static binary carries the libraries linked into it, and Built-Using
# names the Debian source packages they come from: read from the packages
# that hold the archives the compiler links, or, for a cross compiler's
# archives, from those packages' own Built-Using, which names the glibc and
# gcc sources they were made from.  Each archive names only its own source:
# a cross glibc's field names the gcc that compiled it too, which need not
# be the version whose libstdc++ and libgcc are linked.  A package that
# should say so and cannot is not made.
function(prime_built_using out)
	set(sources)
	foreach(archive_source "libc.a;glibc" "libstdc++.a;gcc-[0-9]+" "libgcc.a;gcc-[0-9]+")
		list(GET archive_source 0 archive)
		list(GET archive_source 1 source_name)
		execute_process(COMMAND ${CPACK_PRIME_CXX_COMPILER} -print-file-name=${archive}
			OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
		get_filename_component(path "${path}" REALPATH)
		execute_process(COMMAND dpkg-query -S ${path}
			OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
		string(REGEX REPLACE ":.*" "" owner "${owner}")
		if(NOT status EQUAL 0 OR owner STREQUAL "")
			message(FATAL_ERROR "No Debian package holds ${path}, so the package's "
				"Built-Using cannot be written; make the tarball alone "
				"(cpack -G TGZ) or link dynamically (-DPRIME_STATIC=OFF)")
		endif()
		execute_process(COMMAND dpkg-query -W -f=\${Built-Using} ${owner}
			OUTPUT_VARIABLE built_from)
		if(built_from STREQUAL "")
			execute_process(COMMAND dpkg-query -W
				"-f=\${source:Package} (= \${source:Version})" ${owner}
				OUTPUT_VARIABLE built_from)
		endif()
		string(REPLACE ", " ";" built_from "${built_from}")
		set(found FALSE)
		foreach(source IN LISTS built_from)
			if(source MATCHES "^${source_name} ")
				list(APPEND sources "${source}")
				set(found TRUE)
			endif()
		endforeach()
		if(NOT found)
			message(FATAL_ERROR "${owner}, which holds ${path}, names no source "
				"${source_name}, so the package's Built-Using cannot be written")
		endif()
	endforeach()
	list(REMOVE_DUPLICATES sources)
	list(JOIN sources ", " joined)
	set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The target's GNU triple, from the compiler that built the binary: each
# package states the target's architecture, not the machine's that packs it.
execute_process(COMMAND ${CPACK_PRIME_CXX_COMPILER} -dumpmachine
	OUTPUT_VARIABLE prime_triple OUTPUT_STRIP_TRAILING_WHITESPACE
	RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT prime_triple MATCHES "^[^-]+-")
	message(FATAL_ERROR "${CPACK_PRIME_CXX_COMPILER} -dumpmachine names no target")
endif()
# Its Debian and RPM names.  A native build on a machine the table does
# not name takes dpkg's and rpm's own.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/architectures.cmake)
prime_architecture(triple ${prime_triple} prime)
if(NOT prime_found AND CPACK_PRIME_CROSSCOMPILING AND CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
	message(FATAL_ERROR "${prime_architectures} names no target ${prime_triple}, so "
		"its packages cannot say what they are for")
endif()

# A Linux package holds the program and its man page, and its copyright
# where a package keeps it; the .deb the Debian changelog, the others the
# upstream one.
if(CPACK_PRIME_DOC_DIR)
	set(CPACK_INSTALL_CMAKE_PROJECTS
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};Unspecified;/"
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};package_doc;/")
	if(NOT CPACK_GENERATOR STREQUAL "DEB")
		list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
			"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};package_changelog;/")
	endif()
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	# CPack would ask dpkg for the machine's own architecture, which is the
	# target's only in a native build.
	if(prime_found)
		set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${prime_debian})
	endif()
	# The Debian changelog and lintian's override, for the Debian package
	# alone.
	list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};deb;/")
	if(CPACK_PRIME_LINKED_STATIC)
		prime_built_using(built_using)
		# CPack has no Built-Using field of its own; it writes the Source
		# field's value as it stands, so the field rides on a line of it.
		# The package_deb test checks that it reaches the package.
		set(CPACK_DEBIAN_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}\nBuilt-Using: ${built_using}")
	endif()
elseif(CPACK_GENERATOR STREQUAL "RPM")
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	if(prime_found)
		set(CPACK_RPM_PACKAGE_ARCHITECTURE ${prime_rpm})
	endif()
	set(CPACK_RPM_USER_FILELIST
		"%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_PRIME_DOC_DIR}/copyright")
	set(CPACK_RPM_CHANGELOG_FILE ${CPACK_PRIME_BINARY_DIR}/rpm-changelog)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
	foreach(note IN LISTS CPACK_PRIME_NOT_MADE)
		message(STATUS "${note}")
	endforeach()
endif()
