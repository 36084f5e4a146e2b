# SPDX-License-Identifier: ISC
#
# Read by cpack once for each generator, before it installs and packs.

# Every timestamp in the packages is the source's, not the build's.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_PRIME_SOURCE_DATE_EPOCH})

if(CPACK_GENERATOR STREQUAL "DEB")
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	# The install tree and, for the Debian package alone, lintian's override.
	set(CPACK_INSTALL_CMAKE_PROJECTS
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};ALL;/"
		"${CPACK_PRIME_BINARY_DIR};${CPACK_PACKAGE_NAME};deb;/")
	if(CPACK_PRIME_BUILT_USING)
		set(CPACK_DEBIAN_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}\nBuilt-Using: ${CPACK_PRIME_BUILT_USING}")
	endif()
else()
	set(CPACK_PACKAGE_FILE_NAME
		"${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_PROCESSOR}")
endif()
