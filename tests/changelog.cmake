# SPDX-License-Identifier: ISC
#
# cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -P changelog.cmake
#
# The Debian and RPM changelogs written from a small CHANGELOG.md, byte for
# byte, and the forms the conversion must refuse rather than pass on to a
# package that lintian or rpm would then reject or mangle.
set(script ${SOURCE_DIR}/packaging/changelog.cmake)
set(contact "A <a@b.invalid>")
file(MAKE_DIRECTORY ${WORK_DIR})

# Writes the changelogs of a CHANGELOG.md text; sets status and output.
function(convert text)
	file(WRITE ${WORK_DIR}/CHANGELOG.md "${text}")
	file(REMOVE ${WORK_DIR}/debian ${WORK_DIR}/rpm)
	execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK_DIR}/CHANGELOG.md
		-DNAME=p "-DCONTACT=${contact}" -DRELEASE=3 -DDEBIAN=${WORK_DIR}/debian
		-DRPM=${WORK_DIR}/rpm -P ${script}
		RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
	set(status ${status} PARENT_SCOPE)
	set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file name wanted)
	file(READ ${WORK_DIR}/${name} got)
	if(NOT got STREQUAL wanted)
		message(SEND_ERROR "the ${name} changelog is\n${got}\nnot\n${wanted}")
	endif()
endfunction()

# Two releases of one day told apart by their times, one a day earlier
# without a time; prose, an item over two lines, code spans, and the
# characters that CMake's lists would take for their own.
convert([[# Changelog

## 2.0.0 - 2024-02-29 14:05 UTC

- Reads `-0` as 0; a [bracket] and a semicolon; stay.
- An item over
  two lines.

## 1.1.0 - 2024-02-29 09:30 UTC

The first release
of two lines.

## 1.0.0 - 2024-02-28

- Dated at midnight.
]])
if(NOT status EQUAL 0)
	message(SEND_ERROR "a well-formed changelog was refused:\n${output}")
else()
	expect_file(debian [[p (2.0.0) unstable; urgency=medium

  * Reads "-0" as 0; a [bracket] and a semicolon; stay.
  * An item over
    two lines.

 -- A <a@b.invalid>  Thu, 29 Feb 2024 14:05:00 +0000

p (1.1.0) unstable; urgency=medium

  * The first release
    of two lines.

 -- A <a@b.invalid>  Thu, 29 Feb 2024 09:30:00 +0000

p (1.0.0) unstable; urgency=medium

  * Dated at midnight.

 -- A <a@b.invalid>  Wed, 28 Feb 2024 00:00:00 +0000
]])
	expect_file(rpm [[* Thu Feb 29 2024 A <a@b.invalid> - 2.0.0-3
- Reads "-0" as 0; a [bracket] and a semicolon; stay.
- An item over
  two lines.

* Thu Feb 29 2024 A <a@b.invalid> - 1.1.0-1
- The first release
  of two lines.

* Wed Feb 28 2024 A <a@b.invalid> - 1.0.0-1
- Dated at midnight.
]])
endif()

# Each changelog that must stop the build, and a word of the reason given
# (one word: CMake wraps its error messages).
string(REPEAT "x" 79 long)
set(refused
	"same day, no times|older|## 1.1.0 - 2024-02-29\n- b\n\n## 1.0.0 - 2024-02-29\n- a\n"
	"oldest first|older|## 1.0.0 - 2024-02-28\n- a\n\n## 1.1.0 - 2024-02-29\n- b\n"
	"a time without UTC|HH:MM|## 1.0.0 - 2024-02-29 10:00\n- a\n"
	"a nested list|cannot|## 1.0.0 - 2024-02-29\n- a\n  - b\n"
	"a starred item|cannot|## 1.0.0 - 2024-02-29\n* a\n"
	"a line past 78 columns|long|## 1.0.0 - 2024-02-29\n- ${long}\n"
	"no entry|entry|# Changelog\n\nNothing yet.\n")
foreach(case IN LISTS refused)
	string(REPLACE "|" ";" case "${case}")
	list(GET case 0 what)
	list(GET case 1 reason)
	list(GET case 2 text)
	convert("${text}")
	if(status EQUAL 0)
		message(SEND_ERROR "${what}: the changelogs were written")
	elseif(NOT output MATCHES "${reason}")
		message(SEND_ERROR "${what}: refused, but not as \"${reason}\":\n${output}")
	else()
		message(STATUS "${what}: refused")
	endif()
endforeach()
