#!/bin/sh
# SPDX-License-Identifier: ISC
#
# Renders the man page with every checker present and fails on any
# complaint.  groff exits 0 on warnings, so its standard error is what counts.
page=$1
checked=0
if command -v mandoc >/dev/null 2>&1; then
	mandoc -T lint -W warning "$page" || exit 1
	checked=1
fi
if command -v groff >/dev/null 2>&1; then
	warnings=$(groff -mandoc -ww -z "$page" 2>&1) || exit 1
	if [ -n "$warnings" ]; then
		printf '%s\n' "$warnings"
		exit 1
	fi
	# groff 1.22 names BSD in the header unless the page says otherwise.
	if groff -mandoc -Tascii "$page" 2>/dev/null | grep -q BSD; then
		echo "the rendered page says BSD"
		exit 1
	fi
	checked=1
fi
if [ "$checked" = 0 ]; then
	echo "skipped: neither mandoc nor groff is installed"
	exit 77
fi
echo "man page clean"
