# SPDX-License-Identifier: ISC
#
# The release's date is written once, in the newest entry of CHANGELOG.md
# ("## X.Y.Z - YYYY-MM-DD"); what needs it as a number of seconds reads it
# from there.  CMake has no date parser, and dpkg-dev is not on every
# system that builds this, so the days are counted here.

# Sets, in the caller, prime_release_version, prime_release_year, _month
# and _day as written, and prime_release_epoch, that day's midnight UTC.
function(prime_release_date changelog)
	file(STRINGS ${changelog} entry REGEX "^## " LIMIT_COUNT 1)
	if(NOT entry MATCHES "^## ([^ ]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
		message(FATAL_ERROR "${changelog}: the newest entry is not \"## VERSION - YYYY-MM-DD\"")
	endif()
	set(version ${CMAKE_MATCH_1})
	# A leading 1 keeps "08" from reading as anything but eight.
	math(EXPR y "1${CMAKE_MATCH_2} - 10000")
	math(EXPR m "1${CMAKE_MATCH_3} - 100")
	math(EXPR d "1${CMAKE_MATCH_4} - 100")
	# Days since 1970-01-01 in the proleptic Gregorian calendar, counting
	# years from March so that the leap day falls at a year's end.
	if(m LESS_EQUAL 2)
		math(EXPR ya "${y} - 1")
		math(EXPR ma "${m} + 9")
	else()
		set(ya ${y})
		math(EXPR ma "${m} - 3")
	endif()
	math(EXPR era "${ya} / 400")
	math(EXPR yoe "${ya} - ${era} * 400")
	math(EXPR doy "(153 * ${ma} + 2) / 5 + ${d} - 1")
	math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
	math(EXPR days "${era} * 146097 + ${doe} - 719468")
	math(EXPR epoch "${days} * 86400")
	set(prime_release_version ${version} PARENT_SCOPE)
	set(prime_release_year ${y} PARENT_SCOPE)
	set(prime_release_month ${m} PARENT_SCOPE)
	set(prime_release_day ${d} PARENT_SCOPE)
	set(prime_release_days ${days} PARENT_SCOPE)
	set(prime_release_epoch ${epoch} PARENT_SCOPE)
endfunction()
