# SPDX-License-Identifier: ISC
#
# What a distribution builds from: the Debian source package's directory
# and the RPM spec, written from the files that the project's own packages
# read too, so that each fact is said once.  packaging/debian/control holds
# the maintainer and the description, packaging/debian/copyright the
# copyright, CHANGELOG.md the version and the changelog.
#
# As a script, from the top of the tree:
#   cmake -DDEBIAN=debian -P packaging/distro.cmake    # a debian/ to build in place
#   cmake -DSPEC=DIR/prime-number-solution.spec -P packaging/distro.cmake

set(prime_distro ${CMAKE_CURRENT_LIST_DIR})
include(${prime_distro}/changelog.cmake)

# Sets <prefix>_maintainer, _summary (the synopsis), _rpm_summary (the
# same, starting with a capital as an RPM's does) and _description (the
# extended description as text, its paragraphs split by an empty line)
# from the binary package's stanza of a Debian control file.
function(prime_read_control control prefix)
	file(STRINGS ${control} lines)
	set(maintainer "")
	set(summary "")
	set(description "")
	set(in_description FALSE)
	foreach(line IN LISTS lines)
		if(line MATCHES "^Maintainer: (.*)")
			set(maintainer "${CMAKE_MATCH_1}")
		elseif(line MATCHES "^Description: (.*)")
			set(summary "${CMAKE_MATCH_1}")
			set(in_description TRUE)
		elseif(in_description AND line STREQUAL " .")
			string(APPEND description "\n")
		elseif(in_description AND line MATCHES "^ (.*)")
			string(APPEND description "${CMAKE_MATCH_1}\n")
		else()
			set(in_description FALSE)
		endif()
	endforeach()
	if(maintainer STREQUAL "" OR summary STREQUAL "" OR description STREQUAL "")
		message(FATAL_ERROR "${control} has no Maintainer, or no Description with "
			"a synopsis and an extended description")
	endif()
	string(STRIP "${description}" description)
	string(SUBSTRING "${summary}" 0 1 first)
	string(SUBSTRING "${summary}" 1 -1 rest)
	string(TOUPPER "${first}" first)
	set(${prefix}_rpm_summary "${first}${rest}" PARENT_SCOPE)
	set(${prefix}_maintainer "${maintainer}" PARENT_SCOPE)
	set(${prefix}_summary "${summary}" PARENT_SCOPE)
	set(${prefix}_description "${description}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
	get_filename_component(source ${prime_distro}/.. ABSOLUTE)
	set(name prime-number-solution)
	prime_read_control(${prime_distro}/debian/control control)
	if(NOT DEBIAN AND NOT SPEC)
		message(FATAL_ERROR "usage: cmake [-DDEBIAN=DIR] [-DSPEC=FILE] -P ${CMAKE_CURRENT_LIST_FILE}")
	endif()
	set(work $ENV{TMPDIR})
	if(NOT work)
		set(work /tmp)
	endif()
	string(RANDOM LENGTH 12 suffix)
	set(work ${work}/prime-distro.${suffix})
	file(MAKE_DIRECTORY ${work})
	prime_write_changelogs(${source}/CHANGELOG.md ${name} "${control_maintainer}" 1
		${work}/changelog ${work}/rpm-changelog)
	prime_release_date(${source}/CHANGELOG.md)
	if(DEBIAN)
		# The source package's files, without the bits that only the
		# project's own static package uses.
		file(MAKE_DIRECTORY ${DEBIAN})
		file(COPY ${prime_distro}/debian/control ${prime_distro}/debian/rules
			${prime_distro}/debian/copyright ${prime_distro}/debian/source
			${prime_distro}/debian/tests DESTINATION ${DEBIAN})
		file(COPY ${work}/changelog DESTINATION ${DEBIAN})
	endif()
	if(SPEC)
		# rpm expands a macro anywhere in a spec: a percent sign is doubled.
		string(REPLACE "%" "%%" SUMMARY "${control_rpm_summary}")
		string(REPLACE "%" "%%" DESCRIPTION "${control_description}")
		set(VERSION ${prime_release_version})
		file(READ ${work}/rpm-changelog CHANGELOG)
		string(STRIP "${CHANGELOG}" CHANGELOG)
		string(REPLACE "%" "%%" CHANGELOG "${CHANGELOG}")
		configure_file(${prime_distro}/rpm/${name}.spec.in ${SPEC} @ONLY)
	endif()
	file(REMOVE_RECURSE ${work})
endif()
