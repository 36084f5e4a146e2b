# SPDX-License-Identifier: ISC
#
# The checks of this build's packages, as CTest tests labelled package,
# after package_build, a test that packs them (the build's package target,
# which runs cpack): a target's workflow runs them beside its quick tier.  Each is a case of check.sh, which reads what it
# checks against from package-facts.sh, written here from what this
# configure knows: the target's row of cmake/architectures.txt, the version,
# the file names CPack gives the packages, the tools and the emulator of the
# target.  They need no root: the throwaway roots are dpkg's and rpm's own
# --root, with their databases inside.  A check whose tool is not installed
# reports itself skipped, but for the linters, which the README's set-up
# does not install, and which configure says it did not find.
#
# Beside them, the plain dynamic build's hardening, as hardening-check
# would read it but from readelf alone, is a quick test of that build
# where the hardening is the project's (cmake/hardening.cmake).

set(prime_check ${CMAKE_CURRENT_LIST_DIR}/check.sh)
set(prime_facts ${PROJECT_BINARY_DIR}/package-facts.sh)
set(prime_facts_text "# What the package checks know of this build (packaging/checks.cmake).\n")

# prime_fact(KEY VALUE...): a bash array of the values quoted, which reads as its
# first value where one is meant.
function(prime_fact key)
	set(items "")
	foreach(value IN LISTS ARGN)
		string(REPLACE "'" "'\\''" value "${value}")
		string(APPEND items " '${value}'")
	endforeach()
	set(prime_facts_text "${prime_facts_text}${key}=(${items} )\n" PARENT_SCOPE)
endfunction()

function(prime_package_check check timeout)
	if(NOT TEST package_build)
		add_test(NAME package_build COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR}
			--target package)
		set_tests_properties(package_build PROPERTIES LABELS package TIMEOUT 300
			FIXTURES_SETUP prime_packages)
	endif()
	add_test(NAME package_${check} COMMAND bash ${prime_check} ${prime_facts} ${check})
	set_tests_properties(package_${check} PROPERTIES LABELS package TIMEOUT ${timeout}
		SKIP_RETURN_CODE 77 FIXTURES_REQUIRED prime_packages)
endfunction()

prime_fact(name ${PROJECT_NAME})
prime_fact(version ${PROJECT_VERSION})
prime_fact(source_dir ${PROJECT_SOURCE_DIR})
prime_fact(binary_dir ${PROJECT_BINARY_DIR})
prime_fact(binary $<TARGET_FILE:prime-number-solution>)
prime_fact(objdump ${CMAKE_OBJDUMP})
prime_fact(strip ${CMAKE_STRIP})
prime_fact(readelf ${CMAKE_READELF})
prime_fact(source_date_epoch ${PRIME_SOURCE_DATE_EPOCH})
# The program as it runs here: a foreign one through its emulator, but a
# static one that this machine runs itself as it is, without the loader
# that its dynamic test programs need.
if(PRIME_RUNS_HERE AND PRIME_LINKED_STATIC)
	prime_fact(runner)
	prime_fact(can_run yes)
else()
	prime_fact(runner ${CMAKE_CROSSCOMPILING_EMULATOR})
	if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
		prime_fact(can_run no)
	else()
		prime_fact(can_run yes)
	endif()
endif()

if(WIN32)
	prime_fact(zip ${prime_package_file}.zip)
	prime_fact(packages ${prime_package_file}.zip)
	prime_package_check(zip 300)
	prime_package_check(checksums 30)
elseif(NOT PRIME_LINKED_STATIC AND NOT CMAKE_CROSSCOMPILING AND NOT PRIME_SANITIZE)
	# The plain dynamic build, which makes no release package.  Flags given from outside choose their
	# own hardening, which is theirs to check.
	if(PRIME_HARDENING)
		add_test(NAME hardening COMMAND bash ${prime_check} ${prime_facts} dynamic)
		set_tests_properties(hardening PROPERTIES LABELS quick TIMEOUT 60)
	endif()
elseif(PRIME_LINKED_STATIC)
	execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
		OUTPUT_VARIABLE prime_target OUTPUT_STRIP_TRAILING_WHITESPACE)
	include(${PROJECT_SOURCE_DIR}/cmake/architectures.cmake)
	prime_architecture(triple "${prime_target}" prime_row)
	if(NOT prime_row_found)
		message(STATUS "The packages are not checked: ${prime_architectures} has no "
			"row for ${prime_target}")
		return()
	endif()
	foreach(column debian machine class flags got_relro exec_stack)
		prime_fact(${column} ${prime_row_${column}})
	endforeach()
	# What the toolchain linked, as configure found it.
	if(PRIME_LINKED_STATIC_PIE)
		prime_fact(static_pie yes)
	else()
		prime_fact(static_pie no)
	endif()
	prime_fact(rpm_arch ${prime_row_rpm})
	set(prime_deb ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${prime_row_debian}.deb)
	set(prime_rpm
		${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.${prime_row_rpm}.rpm)
	set(prime_tarball ${prime_package_file}.tar.gz)
	prime_fact(deb ${prime_deb})
	prime_fact(rpm ${prime_rpm})
	prime_fact(tarball ${prime_tarball})
	prime_fact(source_tarball ${prime_source_tarball})
	prime_fact(object $<TARGET_OBJECTS:prime-number-solution>)
	prime_fact(rpmlint_config ${CMAKE_CURRENT_LIST_DIR}/rpm/rpmlint.toml)

	# The release packages, those that packaging.cmake makes here, and the
	# linters that configure finds.
	set(prime_packages ${prime_tarball})
	prime_package_check(program 60)
	prime_package_check(tarball 120)
	prime_package_check(install 120)
	find_program(PRIME_LINTIAN lintian)
	find_program(PRIME_RPMLINT rpmlint)
	if(PRIME_DPKG_DEB)
		list(APPEND prime_packages ${prime_deb})
		prime_package_check(deb 120)
		if(PRIME_LINTIAN)
			prime_package_check(lintian 300)
		else()
			message(STATUS "The Debian package is not linted: lintian is not installed")
		endif()
	endif()
	if(PRIME_RPMBUILD)
		list(APPEND prime_packages ${prime_rpm})
		prime_package_check(rpm 120)
		if(PRIME_RPMLINT)
			prime_package_check(rpmlint 120)
		else()
			message(STATUS "The RPM is not linted: rpmlint is not installed")
		endif()
	endif()
	prime_fact(packages ${prime_packages})
	prime_package_check(checksums 30)
	# What does not depend on the target is checked natively: the doc
	# directory a build is given, and the release source.
	if(NOT CMAKE_CROSSCOMPILING)
		prime_package_check(docdir 300)
		if(prime_git_checkout)
			prime_package_check(source 120)
		endif()
	endif()
endif()
file(GENERATE OUTPUT ${prime_facts} CONTENT "${prime_facts_text}")
