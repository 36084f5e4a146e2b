# SPDX-License-Identifier: ISC
#
# prime_architecture(COLUMN VALUE PREFIX): the row of architectures.txt
# whose COLUMN (debian, triple, ...) is VALUE, as PREFIX_debian,
# PREFIX_triple and so on for each column; PREFIX_found is false when no
# row has it.
set(prime_architectures ${CMAKE_CURRENT_LIST_DIR}/architectures.txt)
function(prime_architecture column value prefix)
	set(columns debian triple rpm emulator machine class flags got_relro exec_stack)
	list(FIND columns ${column} at)
	if(at LESS 0)
		message(FATAL_ERROR "architectures.txt has no column ${column}")
	endif()
	set(${prefix}_found FALSE PARENT_SCOPE)
	file(STRINGS ${prime_architectures} rows REGEX "^[a-z0-9]")
	foreach(row IN LISTS rows)
		string(REGEX REPLACE " *\\| *" ";" fields "${row}")
		string(STRIP "${fields}" fields)
		list(GET fields ${at} got)
		if(NOT got STREQUAL value)
			continue()
		endif()
		foreach(name field IN ZIP_LISTS columns fields)
			set(${prefix}_${name} "${field}" PARENT_SCOPE)
		endforeach()
		set(${prefix}_found TRUE PARENT_SCOPE)
		return()
	endforeach()
endfunction()
