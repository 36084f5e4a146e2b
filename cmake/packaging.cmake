# SPDX-License-Identifier: ISC
#
# The release packages, made from the install tree with CPack: a Debian
# package, an RPM and a tarball for the target of the build, or a zip for
# Windows, with a SHA256SUMS file beside them, the same bytes from two
# builds of one commit.

# Every timestamp in the packages is the source's, not the build's: the
# SOURCE_DATE_EPOCH of the build's environment, as a distribution sets it;
# else the last commit's date, when this tree is a git checkout of its own
# (not a tarball unpacked inside another repository); else the date of the
# newest changelog entry's date and time.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
prime_release_date(${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(PRIME_SOURCE_DATE_EPOCH ${prime_release_epoch})
find_package(Git QUIET)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
	set(PRIME_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(GIT_FOUND)
	execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
		WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
		OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
		RESULT_VARIABLE git_status ERROR_QUIET)
	file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
	if(git_status EQUAL 0 AND EXISTS "${top}")
		file(REAL_PATH "${top}" top)
	endif()
	if(git_status EQUAL 0 AND top STREQUAL source_dir)
		execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
			WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
			OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
			RESULT_VARIABLE git_status ERROR_QUIET)
		if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
			set(PRIME_SOURCE_DATE_EPOCH ${commit_time})
		endif()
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
is made to be run once per value by scripts: it starts as fast as a static
program can and reads only the number from its input.]])
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${prime_description}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${prime_description}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_SYSTEM_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
# A Debian package and an RPM where their tools are, and a tarball
# everywhere; for Windows a zip, named as Windows names its 64-bit builds.
if(WIN32)
	set(CPACK_SYSTEM_PROCESSOR win64)
	set(CPACK_GENERATOR ZIP)
else()
	find_program(PRIME_DPKG_DEB dpkg-deb)
	find_program(PRIME_RPMBUILD rpmbuild)
	set(CPACK_GENERATOR TGZ)
	if(PRIME_RPMBUILD)
		list(PREPEND CPACK_GENERATOR RPM)
	else()
		message(STATUS "No RPM will be made: rpmbuild is not installed (apt-get install rpm)")
	endif()
	if(PRIME_DPKG_DEB)
		list(PREPEND CPACK_GENERATOR DEB)
	else()
		message(STATUS "No Debian package will be made: dpkg-deb is not installed")
	endif()
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT PRIME_LINKED_STATIC)
	set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# The License tag as SPDX writes it: the static binary holds glibc and
# libstdc++ too, as the copyright file says.
if(PRIME_LINKED_STATIC)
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
set(CPACK_PRIME_DOC_DIR ${prime_doc})
set(CPACK_PRIME_SOURCE_DATE_EPOCH ${PRIME_SOURCE_DATE_EPOCH})
set(CPACK_PRIME_LINKED_STATIC ${PRIME_LINKED_STATIC})
set(CPACK_PRIME_CXX_COMPILER ${CMAKE_CXX_COMPILER})
set(CPACK_PRIME_CROSSCOMPILING ${CMAKE_CROSSCOMPILING})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-generator.cmake)
include(CPack)
