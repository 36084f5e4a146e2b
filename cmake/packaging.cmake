# SPDX-License-Identifier: ISC
#
# The release packages, made from the install tree with CPack: a Debian
# package, an RPM and a tarball for the target of the build, or a zip for
# Windows, each with its .sha256, the same bytes from two builds of one
# commit; and package_source's tarball of the tracked files.

# Whether this tree is a git checkout of its own, not a tarball unpacked
# inside another repository: then its files are the tracked ones, and its
# time the last commit's.
find_package(Git QUIET)
set(prime_git_checkout FALSE)
if(GIT_FOUND)
	execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
		WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
		OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
		RESULT_VARIABLE git_status ERROR_QUIET)
	file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
	if(git_status EQUAL 0 AND EXISTS "${top}")
		file(REAL_PATH "${top}" top)
		if(top STREQUAL source_dir)
			set(prime_git_checkout TRUE)
		endif()
	endif()
endif()

# Every timestamp in the packages is the source's, not the build's: the
# SOURCE_DATE_EPOCH of the build's environment, as a distribution sets it;
# else the last commit's time, in a checkout; else the newest changelog
# entry's date and time.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
prime_release_date(${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(PRIME_SOURCE_DATE_EPOCH ${prime_release_epoch})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
	set(PRIME_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(prime_git_checkout)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
	"tell whether an integer has a divisor up to its square root")
# The extended description, under the summary; no double quotes, which
# CPack's Debian generator does not keep.
set(prime_description [[
prime-number-solution reads one integer in decimal from standard input and
writes one line. For a value above 3 it writes yes when no integer from 2
up to the ceiling of its square root divides it, which is to say when the
value is prime, and no when one does; every value of 3 or less is yes. It
is made to be run once per value by scripts, and reads only the number
from its input.]])
if(PRIME_LINKED_STATIC)
	string(APPEND prime_description
		"\nIt is linked statically, so that a run does not pay for the dynamic\nloader.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${prime_description}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${prime_description}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# A Debian package and an RPM where their tools are, and a tarball
# everywhere; for Windows a zip, named as Windows names its 64-bit builds.
# Which of them cannot be made is said when packages are made, to whoever
# makes them.
set(prime_arch ${CMAKE_SYSTEM_PROCESSOR})
if(WIN32)
	set(prime_arch win64)
	set(CPACK_GENERATOR ZIP)
else()
	find_program(PRIME_DPKG_DEB dpkg-deb)
	find_program(PRIME_RPMBUILD rpmbuild)
	set(CPACK_GENERATOR TGZ)
	set(CPACK_PRIME_NOT_MADE)
	if(PRIME_RPMBUILD)
		list(PREPEND CPACK_GENERATOR RPM)
	else()
		list(APPEND CPACK_PRIME_NOT_MADE "No RPM is made: rpmbuild is not installed (apt-get install rpm)")
	endif()
	if(PRIME_DPKG_DEB)
		list(PREPEND CPACK_GENERATOR DEB)
	else()
		list(APPEND CPACK_PRIME_NOT_MADE "No Debian package is made: dpkg-deb is not installed")
	endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${prime_arch})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# The release source: the tracked files, one format, under the name a
# release's source goes by; package-generator.cmake leaves out what git
# does not track.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
# CPack writes these regexes into its config unquoted, so no backslash.
set(CPACK_SOURCE_IGNORE_FILES "/[.]git(/|$)")
if(NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
	string(REGEX REPLACE "([+.*()^$?|])" "[\\1]" binary_dir "${PROJECT_BINARY_DIR}")
	list(APPEND CPACK_SOURCE_IGNORE_FILES "^${binary_dir}/")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT PRIME_LINKED_STATIC)
	set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# The License tag as SPDX writes it: the static binary holds glibc and
# libstdc++ too, as the copyright file says.  And it needs nothing: rpm
# would infer from a static-pie binary's dynamic section that it needs the
# system's loader.
if(PRIME_LINKED_STATIC)
	set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
	set(CPACK_RPM_PACKAGE_LICENSE
		"ISC AND LGPL-2.1-or-later AND GPL-3.0-or-later WITH GCC-exception-3.1")
else()
	set(CPACK_RPM_PACKAGE_LICENSE ISC)
endif()
# An RPM summary starts with a capital, a Debian synopsis need not.
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
set(CPACK_PACKAGE_RELOCATABLE OFF)
# xz, which every rpm of the last decade reads; zstd needs rpm 4.14.
set(CPACK_RPM_COMPRESSION_TYPE xz)
# The package owns its own files and its doc directory; the man directories
# belong to the system, as /usr/bin does.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
	/usr/share/man /usr/share/man/man1)
# CPack has stripped the binary with the target's strip and the pages are
# gzipped already: rpmbuild's post-install steps would run the host's
# strip and objdump on a foreign binary, and its man-page step, which fails
# under dash, has nothing to do, so there are none.  No /usr/lib/.build-id
# links: a static program has no debug package for them to lead to.  The
# build time and the files' mtimes are the source's and the build host a
# fixed name, so that two builds give the same bytes.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
	"%define __os_install_post %{nil}"
	"%define _build_id_links none"
	"%define use_source_date_epoch_as_buildtime 1"
	"%define clamp_mtime_to_source_date_epoch 1"
	"%define _buildhost reproducible"
	"%define packager ${CPACK_PACKAGE_CONTACT}")

# What package-generator.cmake needs when the packages are made.
set(CPACK_PRIME_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PRIME_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRIME_DOC_DIR ${prime_package_doc})
set(CPACK_PRIME_SOURCE_DATE_EPOCH ${PRIME_SOURCE_DATE_EPOCH})
if(prime_git_checkout)
	set(CPACK_PRIME_GIT ${GIT_EXECUTABLE})
endif()
set(CPACK_PRIME_LINKED_STATIC ${PRIME_LINKED_STATIC})
set(CPACK_PRIME_CXX_COMPILER ${CMAKE_CXX_COMPILER})
set(CPACK_PRIME_CROSSCOMPILING ${CMAKE_CROSSCOMPILING})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-generator.cmake)
include(CPack)
