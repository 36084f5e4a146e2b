# SPDX-License-Identifier: ISC
#
# cmake -DVERSION=X.Y.Z -DSOURCE_DIR=DIR -P version.cmake
#
# The version lives in project(); every text that names the version of a
# release must name the same one, or a package would say one thing and ship
# another.
function(expect file pattern what)
	file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${pattern}" LIMIT_COUNT 1)
	string(REGEX MATCH "${pattern}" found "${lines}")
	if(NOT found)
		message(SEND_ERROR "${file}: ${what} names no version")
	elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
		message(SEND_ERROR "${file}: ${what} names ${CMAKE_MATCH_1}, the project ${VERSION}")
	else()
		message(STATUS "${file}: ${what} names ${VERSION}")
	endif()
endfunction()

expect(CHANGELOG.md "^## ([^ ]+) " "the newest entry")
expect(cmake/debian/changelog "^prime-number-solution \\(([^)]+)\\) " "the newest entry")
expect(prime-number-solution.1 "^\\.Os prime-number-solution (.+)$" "the footer")
