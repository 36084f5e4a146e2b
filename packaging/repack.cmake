# SPDX-License-Identifier: ISC
#
# Run by cpack after each generator has made its package and before the
# package's checksum is taken (CPACK_POST_BUILD_SCRIPTS), so that a package
# is the same bytes whatever file system and umask it was built with.
#
# CPack 3.25 writes an archive's members in the order the file system lists
# them: a tarball or zip is packed again here, from the tree CPack staged,
# its files in sorted order (the directories are left to the unpacking, as
# tar and unzip make them).  Their times are SOURCE_DATE_EPOCH, to which
# cmake -E tar brings every later one; given --mtime it would set that
# alone, and write a zip member's access and change times as they are.  A
# zip's times are local ones, so they are written in UTC.  And CPack writes
# a .deb's ar members with the builder's umask, where dpkg-deb writes them
# 0644.

if(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
	get_filename_component(stage_parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
	file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${stage_parent}
		${CPACK_TEMPORARY_DIRECTORY}/*)
	list(SORT members)
	if(NOT members)
		message(FATAL_ERROR "nothing staged in ${CPACK_TEMPORARY_DIRECTORY} to pack")
	endif()
	set(format paxr)
	set(flags czf)
	if(CPACK_GENERATOR STREQUAL "ZIP")
		set(format zip)
		set(flags cf)
	endif()
	foreach(package IN LISTS CPACK_PACKAGE_FILES)
		file(REMOVE ${package})
		execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}
				${CMAKE_COMMAND} -E tar ${flags} ${package} --format=${format} -- ${members}
			WORKING_DIRECTORY ${stage_parent} RESULT_VARIABLE status)
		if(NOT status EQUAL 0)
			message(FATAL_ERROR "${package} could not be packed again in sorted order")
		endif()
	endforeach()
elseif(CPACK_GENERATOR STREQUAL "DEB")
	# Each ar member's header is 60 bytes, its mode the 8 at offset 40, and
	# its data, padded to an even length, follows it.
	foreach(package IN LISTS CPACK_PACKAGE_FILES)
		file(SIZE ${package} size)
		set(at 8)
		while(at LESS size)
			file(READ ${package} header OFFSET ${at} LIMIT 60)
			string(SUBSTRING "${header}" 48 10 length)
			string(STRIP "${length}" length)
			if(NOT length MATCHES "^[0-9]+$")
				message(FATAL_ERROR "${package}: no ar member header at byte ${at}")
			endif()
			math(EXPR mode_at "${at} + 40")
			execute_process(COMMAND sh -c
				"printf '%-8s' 100644 | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
				sh ${package} ${mode_at} RESULT_VARIABLE status)
			if(NOT status EQUAL 0)
				message(FATAL_ERROR "${package}: the mode of its ar member at byte ${at} "
					"could not be set")
			endif()
			math(EXPR at "${at} + 60 + ${length} + ${length} % 2")
		endwhile()
	endforeach()
endif()
