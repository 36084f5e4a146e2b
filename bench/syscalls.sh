#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# syscalls.sh STRACE LABEL=PROGRAM...
#
# The system calls that each program makes from its exec to its exit, the
# exec and the exit among them, on 2147483647 and a newline in a pipe
# filled, its writer gone, before the run: strace's log of the run, a line
# a call.  It fails only where a program does, never on a count.
set -euo pipefail
strace=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
trap 'exit 1' HUP INT TERM

# Bash from 5.1 hands a command a here-string shorter than a pipe's buffer
# as a pipe, written and closed before the command starts; an older one a
# file, which would count another kind.
if [[ $(stat -L -c %F /dev/stdin <<<2147483647) != fifo ]]; then
	echo "syscalls.sh: this bash gives a here-string as a file, not a filled pipe" >&2
	exit 1
fi

echo '| program | system calls on 2147483647 in a filled pipe |'
echo '|---|--:|'
for labelled; do
	# -qq and no signals: every line of the log is a call.
	"$strace" -f -qq -e signal=none -o "$log" -- "${labelled#*=}" >/dev/null <<<2147483647
	printf '| %s | %d |\n' "${labelled%%=*}" "$(wc -l <"$log")"
done
