# SPDX-License-Identifier: ISC
#
# CHANGELOG.md is the one changelog; the Debian changelog and the RPM's
# %changelog are written from it.  packaging/README.md gives its form.
#
# As a script, writes both changelogs:
#   cmake -DCHANGELOG=CHANGELOG.md -DNAME=... -DCONTACT=... -DRELEASE=1
#         -DDEBIAN=changelog -DRPM=rpm-changelog -P changelog.cmake

# "## 1.2.0 - 2026-12-20", or "## 1.2.0 - 2026-12-20 14:05 UTC" where the
# entry below it has the same day, since the Debian entries need times in
# order.  Without a time an entry is dated midnight UTC.
set(prime_heading
	"^## ([^ ]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])( ([0-9][0-9]):([0-9][0-9]) UTC)?$")

# Sets <prefix>_version, _y, _m, _d (numbers), _epoch, and the dates the
# Debian and RPM changelogs write (_debian_date, _rpm_date), from a
# heading line.  date(1) does the calendar.
function(prime_parse_heading line prefix)
	if(NOT line MATCHES "${prime_heading}")
		message(FATAL_ERROR "CHANGELOG.md: \"${line}\" is not "
			"\"## VERSION - YYYY-MM-DD\" or \"## VERSION - YYYY-MM-DD HH:MM UTC\"")
	endif()
	set(version ${CMAKE_MATCH_1})
	set(when "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4} 00:00")
	if(CMAKE_MATCH_5)
		set(when "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4} ${CMAKE_MATCH_6}:${CMAKE_MATCH_7}")
	endif()
	execute_process(COMMAND env LC_ALL=C date -u -d "${when}" "+%s|%-Y|%-m|%-d|%a, %d %b %Y %H:%M:%S +0000|%a %b %d %Y"
		OUTPUT_VARIABLE fields OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
	if(NOT status EQUAL 0)
		message(FATAL_ERROR "CHANGELOG.md: \"${line}\" names no day that date(1) knows")
	endif()
	string(REPLACE "|" ";" fields "${fields}")
	set(${prefix}_version ${version} PARENT_SCOPE)
	foreach(field epoch y m d debian_date rpm_date)
		list(GET fields 0 value)
		list(REMOVE_AT fields 0)
		set(${prefix}_${field} "${value}" PARENT_SCOPE)
	endforeach()
endfunction()

# Sets prime_release_version, _y, _m, _d and _epoch from the newest entry.
function(prime_release_date changelog)
	file(STRINGS ${changelog} entry REGEX "^## " LIMIT_COUNT 1)
	prime_parse_heading("${entry}" release)
	foreach(field version y m d epoch)
		set(prime_release_${field} ${release_${field}} PARENT_SCOPE)
	endforeach()
endfunction()

# The Debian and RPM changelogs: each heading gives a Debian entry and an
# RPM one, each item (a "- " line and the lines indented under it) and
# each paragraph of prose an item of both, and a code span becomes its
# text in double quotes.  Nothing else of Markdown is read: any other form stops the
# build, rather than reaching a package mangled.
function(prime_write_changelogs markdown name contact release debian_out rpm_out)
	file(READ ${markdown} text)
	# A semicolon or a bracket would split or join the lines of a CMake list.
	string(REPLACE ";" "<semicolon>" text "${text}")
	string(REPLACE "[" "<open>" text "${text}")
	string(REPLACE "]" "<close>" text "${text}")
	string(REGEX REPLACE "`([^`]*)`" "\"\\1\"" text "${text}")
	string(REPLACE "\n" ";" lines "${text}")
	set(debian "")
	set(rpm "")
	set(entry "")
	set(newer_epoch "")
	# The Debian trailer and the RPM heading of the entry being read; the
	# Debian one is written when the next entry starts.
	macro(close_entry)
		if(entry)
			string(APPEND debian "\n -- ${contact}  ${trailer}\n")
		endif()
	endmacro()
	set(in_item FALSE)
	foreach(line IN LISTS lines)
		if(line MATCHES "^## ")
			prime_parse_heading("${line}" h)
			if(newer_epoch AND NOT h_epoch LESS newer_epoch)
				message(FATAL_ERROR "${markdown}: ${h_version} is not older than the "
					"entry above it: entries go newest first, and two of one day "
					"need times (\"HH:MM UTC\") in order")
			endif()
			set(newer_epoch ${h_epoch})
			close_entry()
			if(entry)
				string(APPEND debian "\n")
				string(APPEND rpm "\n")
				set(release 1)
			endif()
			set(entry ${h_version})
			set(trailer "${h_debian_date}")
			string(APPEND debian "${name} (${h_version}) unstable; urgency=medium\n\n")
			string(APPEND rpm "* ${h_rpm_date} ${contact} - ${h_version}-${release}\n")
			set(in_item FALSE)
			continue()
		endif()
		if(NOT entry)
			# The title and anything else above the first entry.
			continue()
		endif()
		if(line STREQUAL "")
			set(in_item FALSE)
			continue()
		endif()
		# lintian refuses a Debian changelog line over 80 columns, and the
		# Debian items are indented two columns more.
		string(REGEX REPLACE "<[a-z]+>" "." plain "${line}")
		string(LENGTH "${plain}" length)
		if(length GREATER 78)
			message(FATAL_ERROR "${markdown}: a line is too long for the Debian "
				"changelog, whose items are indented two columns more: \"${line}\"")
		endif()
		if(line MATCHES "^- (.*)")
			string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
			string(APPEND rpm "- ${CMAKE_MATCH_1}\n")
			set(in_item TRUE)
		elseif(in_item AND line MATCHES "^ *([^ -].*)")
			string(APPEND debian "    ${CMAKE_MATCH_1}\n")
			string(APPEND rpm "  ${CMAKE_MATCH_1}\n")
		elseif(line MATCHES "^[A-Za-z0-9\"(]")
			# A paragraph of prose, as "The first release." is.
			string(APPEND debian "  * ${line}\n")
			string(APPEND rpm "- ${line}\n")
			set(in_item TRUE)
		else()
			message(FATAL_ERROR "${markdown}: the changelogs cannot be written from "
				"\"${line}\": an entry holds prose and \"- \" items, each item's "
				"lines indented under it")
		endif()
	endforeach()
	if(NOT entry)
		message(FATAL_ERROR "${markdown}: no \"## VERSION - YYYY-MM-DD\" entry")
	endif()
	close_entry()
	foreach(out debian rpm)
		string(REPLACE "<semicolon>" ";" ${out} "${${out}}")
		string(REPLACE "<open>" "[" ${out} "${${out}}")
		string(REPLACE "<close>" "]" ${out} "${${out}}")
	endforeach()
	file(WRITE ${debian_out} "${debian}")
	file(WRITE ${rpm_out} "${rpm}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED CHANGELOG)
	prime_write_changelogs(${CHANGELOG} ${NAME} ${CONTACT} ${RELEASE} ${DEBIAN} ${RPM})
endif()
