# SPDX-License-Identifier: ISC
#
# Every int's answer, as 1024 tests of 2^22 values each for ctest -j to
# spread over the cores, the sieve's prime counts against the published
# ones, and a check that the slices that CTest runs cover every int once.

# CTest starts the costliest tests first, by COST, until it has times of
# its own from a run; by count alone the slices near 2^31, which cost about
# eight times the negatives, would come last and leave the other cores
# idle.  The estimate is in millions of divisions: a run of main costs
# about as much as 350 (a microsecond against 3 ns, measured on whole runs),
# and above 3 a prime near v adds sqrt(v) of them, one value in ln v being
# prime, and the composites whose smallest divisor is large about 2.24 / ln v
# of that again.  ln v is taken from v's bit length, in thousandths.
function(prime_slice_cost lo size out)
	math(EXPR mid "${lo} + ${size} / 2")
	set(cost 350)
	if(mid GREATER 3)
		set(root 46341) # from above, Newton's steps fall to the floor of the root
		while(TRUE)
			math(EXPR next "(${root} + ${mid} / ${root}) / 2")
			if(next GREATER_EQUAL root)
				break()
			endif()
			set(root ${next})
		endwhile()
		set(bits 0)
		math(EXPR top "${mid} >> 1")
		while(top GREATER 0)
			math(EXPR bits "${bits} + 1")
			math(EXPR top "${top} >> 1")
		endwhile()
		math(EXPR ln "693 * ${bits} + 693 * (${mid} - (1 << ${bits})) / (1 << ${bits})")
		math(EXPR cost "${cost} + ${root} * (${ln} + 2240) / ${ln} * 1000 / ${ln}")
	endif()
	math(EXPR cost "${cost} * ${size} / 1000000")
	set(${out} ${cost} PARENT_SCOPE)
endfunction()

set(prime_slice 4194304)
foreach(i RANGE 1023)
	math(EXPR lo "-2147483648 + ${i} * ${prime_slice}")
	math(EXPR hi "${lo} + ${prime_slice} - 1")
	prime_slice_cost(${lo} ${prime_slice} cost)
	prime_add_test(exhaustive_${i} sieve_check ${lo} ${hi})
	set_tests_properties(exhaustive_${i} PROPERTIES LABELS exhaustive COST ${cost})
endforeach()

prime_add_test(published_counts sieve_check --published)
add_test(NAME exhaustive_slices COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND}
	-DBINARY_DIR=${PROJECT_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/exhaustive_slices.cmake)
set_tests_properties(published_counts exhaustive_slices PROPERTIES LABELS exhaustive)
