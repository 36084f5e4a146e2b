# SPDX-License-Identifier: ISC
#
# Run by cpack after each generator has made its package and before the
# package's checksum is taken (CPACK_POST_BUILD_SCRIPTS), so that a package
# is the same bytes whatever file system and umask it was built with:
# CPack 3.25 writes an archive's members in the order the file system lists
# them, and a .deb's ar members with the builder's umask.
# strip-nondeterminism normalises a .deb's ar members and a zip's (their
# order, times and modes); a tarball, for which it has no handler, is
# packed again by GNU tar from the tree CPack staged, its files in sorted
# order (the directories are left to the unpacking, as tar makes them),
# owned by root and timed at SOURCE_DATE_EPOCH.

if(CPACK_GENERATOR MATCHES "^(DEB|ZIP)$")
	string(TOLOWER ${CPACK_GENERATOR} type)
	if(type STREQUAL "deb")
		set(type ar)
	endif()
	foreach(package IN LISTS CPACK_PACKAGE_FILES)
		# The ar handler is one that strip-nondeterminism leaves off unless asked.
		execute_process(COMMAND strip-nondeterminism --normalizers=+ar -t ${type}
				-T $ENV{SOURCE_DATE_EPOCH} ${package}
			RESULT_VARIABLE status)
		if(NOT status EQUAL 0)
			message(FATAL_ERROR "strip-nondeterminism could not normalise ${package}")
		endif()
	endforeach()
elseif(CPACK_GENERATOR STREQUAL "TGZ")
	get_filename_component(stage_parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
	file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${stage_parent}
		${CPACK_TEMPORARY_DIRECTORY}/*)
	list(SORT members)
	if(NOT members)
		message(FATAL_ERROR "nothing staged in ${CPACK_TEMPORARY_DIRECTORY} to pack")
	endif()
	list(JOIN members "\n" listing)
	file(WRITE ${stage_parent}/members "${listing}\n")
	foreach(package IN LISTS CPACK_PACKAGE_FILES)
		execute_process(COMMAND tar -C ${stage_parent} --no-recursion -T ${stage_parent}/members --owner=0
				--group=0 --numeric-owner --mtime=@$ENV{SOURCE_DATE_EPOCH}
				--use-compress-program=gzip\ -9n -cf ${package}
			RESULT_VARIABLE status)
		if(NOT status EQUAL 0)
			message(FATAL_ERROR "${package} could not be packed again in sorted order")
		endif()
	endforeach()
endif()
