# SPDX-License-Identifier: ISC
#
# cmake -DCTEST=ctest -DBINARY_DIR=dir -P exhaustive_slices.cmake
#
# The ranges of the sieve_check tests that CTest runs under the exhaustive
# label, as CTest itself lists them, must cover every int exactly once: in
# order of their lower bounds, the first starts at the lowest int, each
# starts right after the one before ends, and the last ends at the highest.
#
# CTest writes a log of its own where it lists, and this runs within the
# exhaustive run, whose log, with every slice's counts, that would replace:
# the listing is made from a copy of the build's test files.
set(copy ${BINARY_DIR}/exhaustive_slices)
file(REMOVE_RECURSE ${copy})
file(GLOB_RECURSE testfiles RELATIVE ${BINARY_DIR} ${BINARY_DIR}/CTestTestfile.cmake)
foreach(testfile IN LISTS testfiles)
	get_filename_component(dir ${copy}/${testfile} DIRECTORY)
	file(COPY ${BINARY_DIR}/${testfile} DESTINATION ${dir})
endforeach()
execute_process(COMMAND ${CTEST} --test-dir ${copy} --show-only -V -L "^exhaustive$"
	OUTPUT_VARIABLE listing RESULT_VARIABLE status)
file(REMOVE_RECURSE ${copy})
if(NOT status EQUAL 0)
	message(FATAL_ERROR "ctest could not list the tests: ${status}")
endif()
string(REGEX MATCHALL "Test command: [^\n]*/sieve_check \"-?[0-9]+\" \"-?[0-9]+\"" commands "${listing}")
set(keys "")
foreach(command IN LISTS commands)
	string(REGEX MATCH "\"(-?[0-9]+)\" \"(-?[0-9]+)\"$" bounds "${command}")
	# Offset from the lowest int and padded, so that sorting as text sorts by value.
	math(EXPR from "${CMAKE_MATCH_1} + 2147483648")
	string(LENGTH "${from}" digits)
	math(EXPR pad "10 - ${digits}")
	string(REPEAT 0 ${pad} zeros)
	list(APPEND keys "${zeros}${from}:${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
endforeach()
list(SORT keys)
list(LENGTH keys count)
set(next -2147483648)
foreach(key IN LISTS keys)
	string(REPLACE ":" ";" key "${key}")
	list(GET key 1 lo)
	list(GET key 2 hi)
	if(hi LESS lo OR NOT lo EQUAL next)
		message(FATAL_ERROR "the slice from ${lo} to ${hi} does not start at ${next}")
	endif()
	math(EXPR next "${hi} + 1")
endforeach()
if(NOT next EQUAL 2147483648)
	message(FATAL_ERROR "the slices end at ${next} - 1, not at 2147483647")
endif()
message(STATUS "${count} slices cover the 4294967296 ints, each once")
