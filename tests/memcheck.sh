#!/bin/sh
# SPDX-License-Identifier: ISC
#
# Runs the program under valgrind's memcheck on the inputs where the
# extraction stores nothing, so that reading an unset value would show, and
# fails on any report or any answer other than "yes".
binary=$1
if ! command -v valgrind >/dev/null 2>&1; then
	echo "skipped: valgrind is not installed"
	exit 77
fi
status=0
check() {
	name=$1
	shift
	out=$("$@" valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite "$binary")
	rc=$?
	if [ "$rc" != 0 ] || [ "$out" != yes ]; then
		echo "FAIL $name: status $rc, output '$out'"
		status=1
	else
		echo "ok   $name"
	fi
}
check empty sh -c 'printf "" | "$@"' sh
check blank sh -c 'printf " \t\n\r\n" | "$@"' sh
check lone_sign sh -c 'printf -- "-\n" | "$@"' sh
check letters sh -c 'printf "abc\n" | "$@"' sh
check closed_stdin sh -c '"$@" <&-' sh
exit $status
