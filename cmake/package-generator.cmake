# SPDX-License-Identifier: ISC
#
# Read by cpack once for each generator, before it installs and packs.

# Every timestamp in the packages is the source's, not the build's; a
# SOURCE_DATE_EPOCH that the packaging step is given wins over the one
# found at configure time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
	set(ENV{SOURCE_DATE_EPOCH} ${CPACK_PRIME_SOURCE_DATE_EPOCH})
endif()
# A zip's entries keep their times in the local time of the packing
# machine, so the zone is pinned as well.
if(CPACK_GENERATOR STREQUAL "ZIP")
	set(ENV{TZ} UTC0)
endif()

# A static binary carries the libraries linked into it, and Built-Using
# names the Debian source packages they come from: read from the packages
# that hold the archives the compiler links, or, for a cross compiler's
# archives, from those packages' own Built-Using, which names the glibc and
# gcc sources they were made from.  A package that should say so and cannot
# is not made.
function(prime_built_using out)
	set(sources)
	foreach(archive libc.a libstdc++.a libgcc.a)
		execute_process(COMMAND ${CPACK_PRIME_CXX_COMPILER} -print-file-name=${archive}
			OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
		file(REAL_PATH "${path}" path)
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
		foreach(source IN LISTS built_from)
			if(source MATCHES "^(glibc|gcc-[0-9]+) ")
				list(APPEND sources "${source}")
			endif()
		endforeach()
	endforeach()
	list(REMOVE_DUPLICATES sources)
	list(JOIN sources ", " joined)
	set(${out} "${joined}" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	# The install tree and, for the Debian package alone, lintian's override.
	set(CPACK_INSTALL_CMAKE_PROJECTS
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};ALL;/"
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};deb;/")
	if(CPACK_PRIME_LINKED_STATIC)
		prime_built_using(built_using)
		# CPack has no Built-Using field of its own; it writes the Source
		# field's value as it stands, so the field rides on a line of it.
		# CI checks that it reaches the package.
		set(CPACK_DEBIAN_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}\nBuilt-Using: ${built_using}")
	endif()
else()
	set(CPACK_PACKAGE_FILE_NAME
		"${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_PROCESSOR}")
endif()
