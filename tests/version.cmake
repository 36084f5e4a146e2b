# SPDX-License-Identifier: ISC
#
# cmake -DVERSION=X.Y.Z -DSOURCE_DIR=DIR -P version.cmake
#
# The version lives in project() and the release date in the newest entry
# of CHANGELOG.md; every other text that names them must name the same, or
# a package would say one thing and ship another.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/release-date.cmake)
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

set(months January February March April May June July August September October
	November December)
math(EXPR index "${prime_release_month} - 1")
list(GET months ${index} month)
string(SUBSTRING ${month} 0 3 mon)
# 1970-01-01 was a Thursday.
set(weekdays Thu Fri Sat Sun Mon Tue Wed)
math(EXPR index "${prime_release_days} % 7")
list(GET weekdays ${index} weekday)
set(day ${prime_release_day})
if(day LESS 10)
	set(day 0${day})
endif()

expect(CHANGELOG.md "^## ([^ ]+) " "the newest entry" ${VERSION})
expect(packaging/debian/changelog "^prime-number-solution \\(([^)]+)\\) " "the newest entry"
	${VERSION})
expect(prime-number-solution.1 "^\\.Os prime-number-solution (.+)$" "the footer" ${VERSION})
expect(packaging/debian/changelog "^ -- .*  ([A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9]+) "
	"the newest entry's date" "${weekday}, ${day} ${mon} ${prime_release_year}")
expect(prime-number-solution.1 "^\\.Dd (.+)$" "the date"
	"${month} ${prime_release_day}, ${prime_release_year}")
