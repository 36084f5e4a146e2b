#!/bin/sh
# SPDX-License-Identifier: ISC
#
# man_examples.sh PAGE BINARY: runs the man page's EXAMPLES as the session
# they show, in sh, in an empty directory, with BINARY first on the path,
# and fails unless everything printed is what the page says.  In each
# literal display a line "$ command" is typed, "> more" continues it, and
# any other line is printed output.
page=$1
binary=$2
# One example writes to /dev/full, which some containers lack.
if ! [ -w /dev/full ]; then
	echo "skipped: no writable /dev/full for the write-error example"
	exit 77
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin" "$dir/work"
ln -s "$binary" "$dir/bin/prime-number-solution"

# mdoc's escapes as they appear in the displays.
unescape='s/\\e/\\/g; s/\\(dq/"/g; s/\\&//g; s/\\-/-/g'
awk '
	/^\.Sh / { examples = ($2 == "EXAMPLES") }
	examples && /^\.Bd -literal/ { display = 1; next }
	display && /^\.Ed/ { display = 0; next }
	display && /^\$ / { print substr($0, 3) > script; next }
	display && /^> / { print substr($0, 3) > script; next }
	display { print > expected }
' script="$dir/script" expected="$dir/expected" "$page"
sed "$unescape" "$dir/script" >"$dir/script.sh"
sed "$unescape" "$dir/expected" >"$dir/expected.txt"
if ! [ -s "$dir/script.sh" ]; then
	echo "no examples found in $page"
	exit 1
fi

(cd "$dir/work" && PATH="$dir/bin:$PATH" sh "$dir/script.sh" </dev/null >"$dir/actual.txt" 2>&1)
if ! diff -u "$dir/expected.txt" "$dir/actual.txt"; then
	echo "the examples above print other than the page says (- page, + actual)"
	exit 1
fi
echo "$(grep -c . "$dir/script.sh") lines of examples print what the page says"
