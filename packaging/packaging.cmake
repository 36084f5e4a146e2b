# SPDX-License-Identifier: ISC
#
# What the build installs, and the release packages CPack makes of it: a
# Debian package, an RPM and a tarball for a Linux target, a zip for
# Windows, each with its .sha256, the same bytes however and wherever they
# are built; and package_source, the commit's own tarball.  checks.cmake
# checks them, in the build that made them.

# Directories as Debian Policy and rpmlint want them, whatever the
# builder's umask: install() makes them, and the packages record them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
	GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Who signs the changelogs and the packages, and what the packages say they
# are, as the Debian source package's control file says it (distro.cmake);
# and the RPM release that the RPM's changelog names.
set(prime_packaging ${CMAKE_CURRENT_LIST_DIR})
include(${prime_packaging}/distro.cmake)
prime_read_control(${prime_packaging}/debian/control prime_control)
set(CPACK_PACKAGE_CONTACT "${prime_control_maintainer}")
if(NOT CPACK_RPM_PACKAGE_RELEASE)
	set(CPACK_RPM_PACKAGE_RELEASE 1)
endif()

if(WIN32)
	include(${prime_packaging}/windows/install.cmake)
else()
	# The program and its man page, installed compressed as Debian Policy
	# asks (-n keeps the build's time and the file name out of the bytes).
	# The project's own packages hold the copyright too, and the .deb the
	# Debian changelog: a static binary carries the libraries linked into
	# it, so its copyright file names their licences.
	install(TARGETS prime-number-solution)
	# The Debian changelog and the RPM's are written from CHANGELOG.md.
	add_custom_command(OUTPUT changelog rpm-changelog
		COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
			-DNAME=${PROJECT_NAME} -DCONTACT=${CPACK_PACKAGE_CONTACT}
			-DRELEASE=${CPACK_RPM_PACKAGE_RELEASE} -DDEBIAN=changelog -DRPM=rpm-changelog
			-P ${prime_packaging}/changelog.cmake
		DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${prime_packaging}/changelog.cmake VERBATIM)
	foreach(pair "prime-number-solution.1;${PROJECT_SOURCE_DIR}/prime-number-solution.1"
			"changelog;${PROJECT_BINARY_DIR}/changelog")
		list(GET pair 0 name)
		list(GET pair 1 source)
		add_custom_command(OUTPUT ${name}.gz
			COMMAND gzip -9n -c ${source} > ${name}.gz
			DEPENDS ${source} VERBATIM)
		list(APPEND prime_gzipped ${PROJECT_BINARY_DIR}/${name}.gz)
	endforeach()
	add_custom_target(compressed_docs ALL DEPENDS ${prime_gzipped} ${PROJECT_BINARY_DIR}/rpm-changelog)
	file(READ ${prime_packaging}/debian/copyright prime_copyright)
	if(PRIME_LINKED_STATIC)
		file(READ ${prime_packaging}/debian/copyright-static prime_copyright_static)
		string(APPEND prime_copyright "${prime_copyright_static}")
	endif()
	string(CONFIGURE "${prime_copyright}" prime_copyright @ONLY)
	file(GENERATE OUTPUT copyright CONTENT "${prime_copyright}")
	install(FILES ${PROJECT_BINARY_DIR}/prime-number-solution.1.gz
		DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	# What every system wants in the doc directory, CMAKE_INSTALL_DOCDIR: the
	# licence and the upstream changelog.  The DEP-5 copyright and the Debian
	# changelog are the project's own packages' alone, in components that
	# generator.cmake names and cmake --install leaves out: a distribution
	# writes its own, and rpmbuild stops on an installed file that its spec
	# does not list.  The packages' doc directory is the one that Debian
	# Policy and the RPM's %license name, whatever CMAKE_INSTALL_DOCDIR says.
	install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
		DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
	set(prime_package_doc share/doc/${PROJECT_NAME})
	install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${prime_package_doc}
		COMPONENT package_doc EXCLUDE_FROM_ALL)
	# The .deb's changelog is Debian's form, which dpkg and lintian read; the
	# RPM has its own %changelog, and it and the tarball the upstream one.
	install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${prime_package_doc}
		COMPONENT deb EXCLUDE_FROM_ALL)
	install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${prime_package_doc}
		COMPONENT package_changelog EXCLUDE_FROM_ALL)
	# What cmake --install put in place, removed again by its manifest, with
	# the doc directory it made.
	configure_file(${prime_packaging}/uninstall.cmake.in uninstall.cmake @ONLY)
	# lintian's override goes into the Debian package alone: a tarball has no
	# lintian to read it.  A static-pie binary is an ELF shared object that
	# needs no library, which lintian 2.116 takes for a shared library that
	# forgot its own.
	if(PRIME_LINKED_STATIC_PIE)
		set(prime_lintian_static "${PROJECT_NAME}: shared-library-lacks-prerequisites")
	else()
		set(prime_lintian_static "${PROJECT_NAME}: statically-linked-binary")
	endif()
	string(APPEND prime_lintian_static " [usr/bin/${PROJECT_NAME}]")
	configure_file(${prime_packaging}/debian/lintian-overrides.in lintian-overrides @ONLY)
	install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides
		DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
		RENAME ${PROJECT_NAME} COMPONENT deb EXCLUDE_FROM_ALL)
endif()

# Whether this tree is a git checkout of its own, not a tarball unpacked
# inside another repository: then its time is the last commit's, and its
# release source that commit's files.
find_package(Git QUIET)
set(prime_git_checkout FALSE)
if(GIT_FOUND)
	execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
		WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
		OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
		RESULT_VARIABLE git_status ERROR_QUIET)
	get_filename_component(source_dir "${PROJECT_SOURCE_DIR}" REALPATH)
	if(git_status EQUAL 0 AND EXISTS "${top}")
		get_filename_component(top "${top}" REALPATH)
		if(top STREQUAL source_dir)
			set(prime_git_checkout TRUE)
		endif()
	endif()
endif()

# Every timestamp in the packages is the source's, not the build's: the
# SOURCE_DATE_EPOCH of the build's environment, as a distribution sets it;
# else the last commit's time, in a checkout; else the newest changelog
# entry's date and time.
include(${prime_packaging}/changelog.cmake)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${prime_control_summary}")
if(prime_control_description MATCHES "\"")
	message(FATAL_ERROR "packaging/debian/control: the description has a double quote, "
		"which CPack's Debian generator drops")
endif()
set(prime_description "${prime_control_description}")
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
		prime_install_hint(prime_hint rpm)
		list(APPEND CPACK_PRIME_NOT_MADE "No RPM is made: rpmbuild is not installed${prime_hint}")
	endif()
	if(PRIME_DPKG_DEB)
		list(PREPEND CPACK_GENERATOR DEB)
	else()
		list(APPEND CPACK_PRIME_NOT_MADE "No Debian package is made: dpkg-deb is not installed")
	endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${prime_arch})
# include(CPack) leaves the source package's name in CPACK_PACKAGE_FILE_NAME.
set(prime_package_file ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# CPack writes an archive's members in the order the file system lists
# them, and a .deb's ar members with the builder's umask: the script mends
# both in each package before its checksum is taken.
set(CPACK_POST_BUILD_SCRIPTS ${prime_packaging}/repack.cmake)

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
set(CPACK_RPM_PACKAGE_SUMMARY "${prime_control_rpm_summary}")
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

# What generator.cmake and repack.cmake need when the packages are made.
set(CPACK_PRIME_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PRIME_DOC_DIR ${prime_package_doc})
set(CPACK_PRIME_SOURCE_DATE_EPOCH ${PRIME_SOURCE_DATE_EPOCH})
set(CPACK_PRIME_LINKED_STATIC ${PRIME_LINKED_STATIC})
set(CPACK_PRIME_CXX_COMPILER ${CMAKE_CXX_COMPILER})
set(CPACK_PRIME_CROSSCOMPILING ${CMAKE_CROSSCOMPILING})
set(CPACK_PROJECT_CONFIG_FILE ${prime_packaging}/generator.cmake)
# The release source is the commit's tracked files as git archive writes
# them, with the commit's time and git's own modes rather than this
# checkout's: CPack's own source package, which copies the work tree, is
# not made, and package_source is git's.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackSourceConfig-unused.cmake)
# A tree configured by an earlier version holds CPack's source config, and
# CMake then keeps the name package_source for CPack's own target.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
include(CPack)
if(prime_git_checkout)
	set(prime_source_tarball ${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz)
	add_custom_target(package_source
		COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz
			--prefix=${PROJECT_NAME}-${PROJECT_VERSION}/
			-o ${PROJECT_BINARY_DIR}/${prime_source_tarball} HEAD
		COMMAND ${CMAKE_COMMAND} -E sha256sum ${prime_source_tarball}
			> ${prime_source_tarball}.sha256
		WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
endif()
