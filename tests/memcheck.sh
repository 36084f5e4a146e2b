#!/bin/sh
# SPDX-License-Identifier: ISC
#
# Runs the program under valgrind's memcheck where an unset value or a
# stray read would show: the end of input before any digit (empty and
# blank input), where the extraction stores nothing; a lone sign and
# letters, where it fails and stores 0; a file, read through the buffer on
# main's stack that the C library still points into after main returns,
# and set back; and an unreadable standard input, which is reported
# instead of answered.  Fails on any report of memcheck's or any answer or
# status other than the expected one.
binary=$1
if ! command -v valgrind >/dev/null 2>&1; then
	echo "skipped: valgrind is not installed"
	exit 77
fi
status=0
# check NAME OUTPUT STATUS COMMAND...: memcheck's own errors exit 99.
check() {
	name=$1 want_out=$2 want_rc=$3
	shift 3
	out=$("$@" valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite "$binary")
	rc=$?
	if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ]; then
		echo "FAIL $name: status $rc, output '$out'"
		status=1
	else
		echo "ok   $name"
	fi
}
check empty yes 0 sh -c 'printf "" | "$@"' sh
check blank yes 0 sh -c 'printf " \t\n\r\n" | "$@"' sh
check lone_sign yes 0 sh -c 'printf -- "-\n" | "$@"' sh
check letters yes 0 sh -c 'printf "abc\n" | "$@"' sh
input=$(mktemp) || exit 1
trap 'rm -f "$input"' EXIT
printf '21\n8\n' >"$input"
# shellcheck disable=SC2016 # $0 is the inner shell's: the file
check file no 0 sh -c '"$@" <"$0"' "$input"
check closed_stdin '' 1 sh -c '"$@" <&-' sh
exit $status
