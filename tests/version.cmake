# SPDX-License-Identifier: ISC
#
# cmake -DVERSION=X.Y.Z -DSOURCE_DIR=DIR -P version.cmake
#
# The version lives in project() and the release date in the newest entry
# of CHANGELOG.md, from which the packages' changelogs are written; the
# man page's footer and date are written by hand, and must name the same,
# or a package would say one thing and ship another.
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog.cmake)
prime_release_date(${SOURCE_DIR}/CHANGELOG.md)

function(expect file pattern what wanted)
	file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${pattern}" LIMIT_COUNT 1)
	string(REGEX MATCH "${pattern}" found "${lines}")
	if(NOT found)
		message(SEND_ERROR "${file}: ${what} is missing")
	elseif(NOT CMAKE_MATCH_1 STREQUAL wanted)
		message(SEND_ERROR "${file}: ${what} names ${CMAKE_MATCH_1}, not ${wanted}")
	else()
		message(STATUS "${file}: ${what} names ${wanted}")
	endif()
endfunction()

execute_process(COMMAND env LC_ALL=C date -u -d @${prime_release_epoch} "+%B %-d, %Y"
	OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE)

expect(CHANGELOG.md "^## ([^ ]+) " "the newest entry" ${VERSION})
expect(prime-number-solution.1 "^\\.Os prime-number-solution (.+)$" "the footer" ${VERSION})
expect(prime-number-solution.1 "^\\.Dd (.+)$" "the date" "${day}")
