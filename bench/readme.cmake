# SPDX-License-Identifier: ISC
#
# cmake -DROUNDS=N -DBATCH=N -DVARIABLES=A,B -DREADME=FILE -P readme.cmake
#
# README.md's table is the benchmark's output pasted, and says itself how
# many rounds and runs it took and where it was pinned; it must be what
# the documented command runs, by default and on the cores it names, and
# the README may name no cache variable the benchmark does not have.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" VARIABLES "${VARIABLES}")
file(READ ${README} text)
string(REGEX MATCHALL "[0-9]+ rounds of [0-9]+ runs of each contender" plans "${text}")
list(LENGTH plans count)
if(NOT count EQUAL 1)
	message(SEND_ERROR "${README}: ${count} pasted tables, not one")
endif()
foreach(plan IN LISTS plans)
	string(REGEX MATCH "^([0-9]+) rounds of ([0-9]+) runs" found "${plan}")
	if(NOT CMAKE_MATCH_1 EQUAL ROUNDS OR NOT CMAKE_MATCH_2 EQUAL BATCH)
		message(SEND_ERROR "${README}: the table took ${CMAKE_MATCH_1} rounds of "
			"${CMAKE_MATCH_2} runs, the defaults are ${ROUNDS} of ${BATCH}")
	endif()
endforeach()
string(REGEX MATCH "pinned with sched_setaffinity to cores ([0-9]+([,-][0-9]+)*)" pinned
	"${text}")
set(cores ${CMAKE_MATCH_1})
string(REGEX MATCH "\n(cmake --preset bench [^\n]*)" command "${text}")
set(command "${CMAKE_MATCH_1}")
if(NOT pinned)
	message(SEND_ERROR "${README}: the table says it was not pinned")
elseif(NOT command MATCHES "-DPRIME_BENCH_CPUS=${cores}( |$)")
	message(SEND_ERROR "${README}: the table was pinned to cores ${cores}, and the "
		"command \"${command}\" does not pin it there")
endif()
string(REGEX MATCHALL "PRIME_BENCH_[A-Z_]+" named "${text}")
list(REMOVE_DUPLICATES named)
foreach(variable IN LISTS named)
	if(NOT variable IN_LIST VARIABLES)
		message(SEND_ERROR "${README}: ${variable} is no cache variable of the benchmark")
	endif()
endforeach()
message(STATUS "${README}: ${ROUNDS} rounds of ${BATCH} runs on cores ${cores}; "
	"names ${named}")
