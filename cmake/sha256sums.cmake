# SPDX-License-Identifier: ISC
#
# Run by cpack after each generator, before it copies the files it made to
# CPACK_PACKAGE_DIRECTORY: writes the SHA256SUMS file there, in the format
# that sha256sum -c reads.  Each generator makes its own files, so each run
# replaces the lines of its files and keeps those of the others that are
# still there.
set(dir ${CPACK_PACKAGE_DIRECTORY})
set(names "")
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
	get_filename_component(name ${package} NAME)
	file(SHA256 ${package} hash)
	set(line_of_${name} "${hash}  ${name}")
	list(APPEND names ${name})
endforeach()
set(list_file ${dir}/SHA256SUMS)
if(EXISTS ${list_file})
	file(STRINGS ${list_file} old_lines)
	foreach(line IN LISTS old_lines)
		if(NOT line MATCHES "^[0-9a-f]+  (.+)$")
			continue()
		endif()
		set(name ${CMAKE_MATCH_1})
		if(NOT DEFINED line_of_${name} AND EXISTS ${dir}/${name})
			set(line_of_${name} "${line}")
			list(APPEND names ${name})
		endif()
	endforeach()
endif()
list(SORT names)
foreach(name IN LISTS names)
	string(APPEND sums "${line_of_${name}}\n")
endforeach()
file(WRITE ${list_file} "${sums}")
