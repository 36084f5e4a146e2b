# SPDX-License-Identifier: ISC
#
# Every int's answer, as 64 tests of 2^26 values each, each of which uses
# every core of the machine, and the sieve's prime counts against the
# published ones.  The slices are cut here, and the last must end at the
# highest int for them to cover every int once.
set(prime_slice 67108864)
foreach(i RANGE 63)
	math(EXPR lo "-2147483648 + ${i} * ${prime_slice}")
	math(EXPR hi "${lo} + ${prime_slice} - 1")
	prime_add_test(exhaustive_${i} sieve_check ${lo} ${hi})
	set_tests_properties(exhaustive_${i} PROPERTIES LABELS exhaustive RUN_SERIAL ON)
endforeach()
if(NOT hi EQUAL 2147483647)
	message(FATAL_ERROR "the exhaustive slices end at ${hi}, not at the highest int")
endif()
prime_add_test(published_counts sieve_check --published)
set_tests_properties(published_counts PROPERTIES LABELS exhaustive)
