# SPDX-License-Identifier: ISC
#
# The checks of this build's packages, as CTest tests labelled package: a
# target's workflow runs them after it packs, and ctest -L package runs
# them after any cpack.  Each is a case of check.sh, which reads what it
# checks against from package-facts.sh, written here from what this
# configure knows: the target's row of cmake/architectures.txt, the version,
# the file names CPack gives the packages, the tools and the emulator of the
# target.  They need no root: the throwaway roots are dpkg's and rpm's own
# --root, with their databases inside.  A check whose tool is not installed
# reports itself skipped, but for the linters, which the README's set-up
# does not install.
#
# Beside them, the plain dynamic build's hardening, as hardening-check
# reads it, is a quick test of that build.

# A value quoted for sh, and a list as a bash array's items.
function(prime_sh_quote out value)
	string(REPLACE "'" "'\\''" value "${value}")
	set(${out} "'${value}'" PARENT_SCOPE)
endfunction()
function(prime_sh_facts out)
	set(text "")
	foreach(pair IN LISTS ARGN)
		string(FIND "${pair}" "=" at)
		string(SUBSTRING "${pair}" 0 ${at} key)
		math(EXPR at "${at} + 1")
		string(SUBSTRING "${pair}" ${at} -1 value)
		prime_sh_quote(value "${value}")
		string(APPEND text "${key}=${value}\n")
	endforeach()
	set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(prime_check ${CMAKE_CURRENT_LIST_DIR}/check.sh)
set(prime_facts ${PROJECT_BINARY_DIR}/package-facts.sh)

# The program as it runs here: a foreign one through its emulator, but a
# static one that this machine runs itself as it is, without the loader
# that its dynamic test programs need.
set(prime_runner ${CMAKE_CROSSCOMPILING_EMULATOR})
if(PRIME_RUNS_HERE AND PRIME_LINKED_STATIC)
	set(prime_runner)
endif()
set(prime_can_run yes)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR AND NOT PRIME_RUNS_HERE)
	set(prime_can_run no)
endif()
set(prime_runner_items "")
foreach(item IN LISTS prime_runner)
	prime_sh_quote(item "${item}")
	string(APPEND prime_runner_items " ${item}")
endforeach()

# "TEST CHECK TIMEOUT": each test, the case of check.sh it runs, and how
# long it may take.
set(prime_package_checks)
if(WIN32)
	set(prime_zip ${prime_package_file}.zip)
	prime_sh_facts(facts
		"name=${PROJECT_NAME}" "version=${PROJECT_VERSION}"
		"binary_dir=${PROJECT_BINARY_DIR}" "zip=${prime_zip}"
		"binary=$<TARGET_FILE:prime-number-solution>"
		"objdump=${CMAKE_OBJDUMP}" "strip=${CMAKE_STRIP}" "can_run=${prime_can_run}"
		"source_date_epoch=${PRIME_SOURCE_DATE_EPOCH}")
	list(APPEND prime_package_checks "package_zip zip 300")
	set(prime_packages ${prime_zip})
else()
	execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
		OUTPUT_VARIABLE prime_target OUTPUT_STRIP_TRAILING_WHITESPACE)
	include(${PROJECT_SOURCE_DIR}/cmake/architectures.cmake)
	prime_architecture(triple "${prime_target}" prime_row)
	if(NOT prime_row_found)
		message(STATUS "The packages are not checked: ${prime_architectures} has no "
			"row for ${prime_target}")
		return()
	endif()
	set(prime_deb ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${prime_row_debian}.deb)
	set(prime_rpm
		${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.${prime_row_rpm}.rpm)
	set(prime_tarball ${prime_package_file}.tar.gz)
	prime_sh_facts(facts
		"name=${PROJECT_NAME}" "version=${PROJECT_VERSION}"
		"source_dir=${PROJECT_SOURCE_DIR}" "binary_dir=${PROJECT_BINARY_DIR}"
		"debian=${prime_row_debian}" "rpm_arch=${prime_row_rpm}"
		"machine=${prime_row_machine}" "class=${prime_row_class}" "flags=${prime_row_flags}"
		"static_pie=${prime_row_static_pie}" "got_relro=${prime_row_got_relro}"
		"exec_stack=${prime_row_exec_stack}"
		"deb=${prime_deb}" "rpm=${prime_rpm}" "tarball=${prime_tarball}"
		"source_tarball=${prime_source_tarball}"
		"binary=$<TARGET_FILE:prime-number-solution>"
		"object=$<TARGET_OBJECTS:prime-number-solution>"
		"readelf=${CMAKE_READELF}" "objdump=${CMAKE_OBJDUMP}" "strip=${CMAKE_STRIP}"
		"rpmlint_config=${CMAKE_CURRENT_LIST_DIR}/rpm/rpmlint.toml"
		"can_run=${prime_can_run}" "source_date_epoch=${PRIME_SOURCE_DATE_EPOCH}")
	# The packages that packaging.cmake makes here, and the linters found.
	# The README's set-up line installs no linter, and the README's build
	# of the packages must not end in skipped tests: without one, configure
	# says what is not checked.
	if(PRIME_LINKED_STATIC)
		list(APPEND prime_package_checks "package_program program 60"
			"package_tarball tarball 120" "package_install install 120")
		set(prime_packages ${prime_tarball})
		find_program(PRIME_LINTIAN lintian)
		find_program(PRIME_RPMLINT rpmlint)
		if(PRIME_DPKG_DEB)
			list(APPEND prime_package_checks "package_deb deb 120")
			list(APPEND prime_packages ${prime_deb})
			if(PRIME_LINTIAN)
				list(APPEND prime_package_checks "package_lintian lintian 300")
			else()
				message(STATUS "The Debian package is not linted: lintian is not installed")
			endif()
		endif()
		if(PRIME_RPMBUILD)
			list(APPEND prime_package_checks "package_rpm rpm 120")
			list(APPEND prime_packages ${prime_rpm})
			if(PRIME_RPMLINT)
				list(APPEND prime_package_checks "package_rpmlint rpmlint 120")
			else()
				message(STATUS "The RPM is not linted: rpmlint is not installed")
			endif()
		endif()
	endif()
	# What does not depend on the target is checked in a native build: the
	# doc directory a build is given, and the release source.
	if(NOT CMAKE_CROSSCOMPILING AND PRIME_LINKED_STATIC)
		list(APPEND prime_package_checks "package_docdir docdir 300")
		if(prime_git_checkout)
			list(APPEND prime_package_checks "package_source source 120")
		endif()
	endif()
	find_program(PRIME_HARDENING_CHECK hardening-check)
	if(NOT CMAKE_CROSSCOMPILING AND NOT PRIME_LINKED_STATIC AND NOT PRIME_SANITIZE)
		if(PRIME_HARDENING_CHECK)
			add_test(NAME hardening COMMAND bash ${prime_check} ${prime_facts} dynamic)
			set_tests_properties(hardening PROPERTIES LABELS quick TIMEOUT 60)
		else()
			message(STATUS "The program's hardening is not checked: hardening-check "
				"is not installed (apt-get install devscripts)")
		endif()
	endif()
endif()
list(JOIN prime_packages " " prime_packages)
file(GENERATE OUTPUT ${prime_facts} CONTENT
"# What the package checks know of this build (packaging/checks.cmake).
${facts}packages=(${prime_packages})
runner=(${prime_runner_items})
")

if(prime_packages)
	list(APPEND prime_package_checks "package_checksums checksums 30")
endif()
foreach(entry IN LISTS prime_package_checks)
	separate_arguments(entry UNIX_COMMAND "${entry}")
	list(GET entry 0 test)
	list(GET entry 1 check)
	list(GET entry 2 timeout)
	add_test(NAME ${test} COMMAND bash ${prime_check} ${prime_facts} ${check})
	set_tests_properties(${test} PROPERTIES LABELS package TIMEOUT ${timeout}
		SKIP_RETURN_CODE 77)
endforeach()
