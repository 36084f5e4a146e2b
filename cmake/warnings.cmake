# SPDX-License-Identifier: ISC
#
# The warnings every target of the project is compiled with, here so that
# the end-to-end test's own host build, beside a cross build, gets them too.
set(PRIME_WARNINGS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
	set(PRIME_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
		-Wold-style-cast $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast>)
endif()
