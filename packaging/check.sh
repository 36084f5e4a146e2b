#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# check.sh FACTS CHECK
#
# One check of the packages of one build, after cpack made them, as each
# ecosystem checks its own: CTest runs each CHECK as a test of the build
# (checks.cmake), and anyone can run one by hand.  FACTS is the build's
# package-facts.sh, which says what the build knows: the target's names,
# what readelf must say of its binaries, the package files, the tools.
# Nothing is installed on this machine: each install goes into a throwaway
# root, as an unprivileged user can make one.  A check whose tool is not
# installed here exits 77, which CTest reports as skipped.
#
# shellcheck disable=SC2154 # the facts are assigned in FACTS
set -euo pipefail
# shellcheck source=/dev/null
. "$1"
check=$2
cd "$binary_dir"
scratch=$binary_dir/package-checks/$check
rm -rf "$scratch"
mkdir -p "$scratch"
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
	echo "error: $*" >&2
	exit 1
}

skip() {
	echo "skipped: $*"
	exit 77
}

needs() {
	local tool
	for tool in "$@"; do
		command -v "$tool" >/dev/null || skip "$tool is not installed"
	done
}

# A static, stripped, hardened binary for the target's machine.  These are
# read from the ELF headers: hardening-check reads the dynamic symbols, which
# a static binary has none of, and would fail a right static-pie build.
# Under pipefail a grep -q that stops reading fails the command that fed
# it, so what grep reads is taken in full first.
check_binary() {
	local binary=$1 header dynamic segments sections type=EXEC stack
	header=$("$readelf" -h "$binary")
	dynamic=$("$readelf" -d "$binary")
	segments=$("$readelf" -lW "$binary")
	grep -q "Machine: *$machine\$" <<<"$header" ||
		fail "$binary is not for $machine: $(grep Machine: <<<"$header")"
	# What tells apart two targets of one machine: the word size, the float ABI.
	grep -q "Class: *$class\$" <<<"$header" ||
		fail "$binary is not $class: $(grep Class: <<<"$header")"
	[[ $flags == - ]] || grep -q "Flags: .*$flags" <<<"$header" ||
		fail "$binary is not $flags: $(grep Flags: <<<"$header")"
	if grep -q INTERP <<<"$segments"; then fail "$binary is not static"; fi
	if grep -q '\.symtab' <<<"$("$readelf" -S "$binary")"; then fail "$binary is not stripped"; fi
	# Position-independent, so that the kernel loads it at a random address,
	# and its relocations done at start, before the GOT is made read-only.
	if [[ $static_pie == yes ]]; then
		type=DYN
		grep -q 'FLAGS_1.*Flags:.* PIE' <<<"$dynamic" || fail "$binary has no PIE flag"
		grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*Flags:.* NOW' <<<"$dynamic" ||
			fail "$binary is not bound at start (BIND_NOW)"
	fi
	grep -q "Type: *$type " <<<"$header" ||
		fail "$binary is not of ELF type $type: $(grep Type: <<<"$header")"
	# The stack is not executable, but where the target's C library asks
	# for it; with no GNU_STACK header at all the kernel would make it so.
	stack=$(awk '$1 == "GNU_STACK" { print $7 }' <<<"$segments")
	if [[ $exec_stack == yes ]]; then
		[[ $stack == RWE ]] || fail "$binary: GNU_STACK is '$stack', not RWE as the table says"
	else
		[[ $stack == RW ]] || fail "$binary: the stack is not RW but '${stack:-executable}'"
	fi
	# Every GOT section in the segment that is made read-only once relocated;
	# where the linker keeps the GOT among the writable small data, the
	# relocated constant data at least.
	sections='^[.]got'
	[[ $got_relro == yes ]] || sections='^[.]data[.]rel[.]ro$'
	awk -v wanted="$sections" '
		/^Program Headers:/ { headers = 1; next }
		headers && /^ *Type / { next }
		headers && /^ *\[/ { next }
		headers && NF == 0 { headers = 0 }
		headers { if ($1 == "GNU_RELRO") relro = count; count++ }
		/^ Section to Segment mapping:/ { mapping = 1; next }
		mapping && $1 ~ /^[0-9]+$/ {
			for (i = 2; i <= NF; i++) if ($i ~ wanted) {
				if (!($i in got)) sections++
				got[$i] = 1
				if ($1 + 0 == relro && !($i in covered)) {
					covered[$i] = 1
					relro_sections++
				}
			}
		}
		END { exit !(relro != "" && sections > 0 && relro_sections == sections) }' \
		<<<"$segments" || fail "$binary: GNU_RELRO does not cover its $sections sections"
}

# The disassembly of main and of the functions the compiler made of it
# (its lambdas, its cold part), with any options of objdump after the file.
main_code() {
	"$objdump" -d "${@:2}" "$1" | awk '
		/^[0-9a-f]+ <(main|_ZZ4main[^>]*)(\.cold)?>:$/ { inside = 1 }
		inside && NF == 0 { inside = 0 }
		inside'
}

# The build's program, stripped as CPack strips it: what every package
# must hold, byte for byte.  strip writes a PE header's time, which is the
# packages' own.
restripped() {
	[[ -f $scratch/restripped ]] ||
		SOURCE_DATE_EPOCH=$source_date_epoch "$strip" -o "$scratch/restripped" "$binary"
	echo "$scratch/restripped"
}

# The installed binary answers, through its emulator where this machine
# does not run it itself; it says whether it could.
run_binary() {
	local program=$1 value expected got
	[[ $can_run == yes ]] || return 1
	while read -r value expected; do
		got=$(echo "$value" | "${runner[@]}" "$program")
		[[ $got == "$expected" ]] || fail "$program said '$got' for $value, not $expected"
	done <<-EOF
		2 yes
		121 no
		2147483647 yes
		2147483646 no
		-2147483648 yes
	EOF
	# Each run takes only its own number from a shared input.
	got=$(printf '7\n8\n9\n' |
		("${runner[@]}" "$program"; "${runner[@]}" "$program"; "${runner[@]}" "$program") |
		tr '\n' ' ')
	[[ $got == "yes no no " ]] || fail "$program, run three times on one input, said '$got'"
}

# Every file a package installs under a prefix, its doc files given after
# it, the binary that ships, and the man page found by man as a user asks
# for it, naming the version.  Whether the program could be run is left in
# ran.
ran=yes
check_installed() {
	local prefix=$1 file page docs
	shift
	for file in bin/$name share/man/man1/$name.1.gz "${@/#/share/doc/$name/}"; do
		[[ -f $prefix/$file ]] || fail "$prefix/$file is not installed"
	done
	docs=$(find "$prefix/share/doc/$name" -type f -printf '%f\n' | sort | xargs)
	[[ $docs == "$(printf '%s\n' "$@" | sort | xargs)" ]] ||
		fail "$prefix/share/doc/$name holds $docs, not $*"
	cmp -s "$prefix/bin/$name" "$(restripped)" ||
		fail "$prefix/bin/$name is not $binary stripped"
	check_binary "$prefix/bin/$name"
	run_binary "$prefix/bin/$name" || ran=no
	needs man
	page=$(man --manpath="$prefix/share/man" -P cat "$name" 2>&1)
	grep -q "$name $version" <<<"$page" || fail "man does not render $name $version from $prefix"
}

# After a removal only directories are left, none of them the package's own
# (listed in the file given, one path a line), besides the package database
# (none for a tarball).
check_removed() {
	local root=$1 database=$2 owned=$3 path
	while IFS= read -r -d '' path; do
		path=${path#"$root"}
		[[ -z $path ]] && continue
		[[ -n $database && ($path == "$database" || $path == "$database"/*) ]] && continue
		[[ -d $root$path && ! -L $root$path ]] || fail "$path is left in $root after the removal"
		if [[ $path == *"$name"* ]] || grep -qxF "$path" "$owned"; then
			fail "$path, the package's own, is left in $root after the removal"
		fi
	done < <(find "$root" -print0)
}

# The end of a check that could not run the program: all else passed.
finish() {
	[[ $ran == yes ]] || skip "every check passed but the runs: no emulator runs $debian programs here"
	echo "$check: passed"
}

case $check in
program)
	# The code that shipped, in the unstripped binary that the packages'
	# was stripped from: main and the function it reports failures with
	# check their stack canary, and the formatting of the report is the
	# fortified call.  MIPS code calls through the GOT, so that its
	# disassembly names no callee: there the relocations of main's object,
	# which the binary is linked from, name them.  On ppc64el a call goes
	# to the callee's local entry, 8 bytes in.
	check_binary "$(restripped)"
	if [[ $machine == MIPS* ]]; then
		code=$(main_code "$object" -r)
	else
		code=$(main_code "$binary")
	fi
	called() { grep -Eq "<$1(\+0x8)?>|R_MIPS_CALL16[[:space:]]+$1\$" <<<"$code"; }
	called __stack_chk_fail || fail "$binary: main checks no stack canary"
	called '_*snprintf_chk' || fail "$binary: main's snprintf is not fortified"
	echo "$binary: $machine $class, hardened; stripped, it is what the packages hold"
	;;
deb)
	needs dpkg dpkg-deb dpkg-query
	[[ $(dpkg-deb -f "$deb" Architecture) == "$debian" ]] ||
		fail "$deb is not for $debian: $(dpkg-deb -f "$deb" Architecture)"
	# The static binary's libraries, named by their Debian source packages
	# with the versions linked; lintian would pass a wrong field.
	built_using=$(dpkg-deb -f "$deb" Built-Using)
	if ! grep -Eq '(^|, )glibc \(= [^)]+\)(,|$)' <<<"$built_using" ||
		! grep -Eq '(^|, )gcc-[0-9]+ \(= [^)]+\)(,|$)' <<<"$built_using"; then
		fail "$deb: Built-Using does not name glibc and gcc: '$built_using'"
	fi
	twice=$(grep -Eo '[^ ,]+ \(' <<<"$built_using" | sort | uniq -d | tr -d ' (' | xargs)
	[[ -z $twice ]] || fail "$deb: Built-Using names $twice more than once: '$built_using'"
	echo "Built-Using: $built_using"
	# The copyright names the GCC whose libraries are linked in, as Built-Using does.
	gcc=$(grep -Eo 'gcc-[0-9]+' <<<"$built_using" | head -n 1)
	copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/"$name"/copyright)
	grep -q "from $gcc:" <<<"$copyright" ||
		fail "$deb: the copyright does not name $gcc, as Built-Using does"

	# dpkg on a root of its own, as any user may, with no maintainer
	# scripts to run; it looks for ldconfig and start-stop-daemon on PATH.
	root=$scratch/root
	mkdir -p "$root"/var/lib/dpkg/{info,updates}
	touch "$root"/var/lib/dpkg/{status,available}
	in_root() {
		PATH=$PATH:/usr/sbin:/sbin dpkg --force-not-root --force-architecture \
			--root="$root" --log="$scratch/dpkg.log" "$@"
	}
	in_root -i "$deb"
	[[ $(dpkg-query --root="$root" -W -f='${Status} ${Architecture}' "$name") == \
		"install ok installed $debian" ]] || fail "dpkg did not install $deb"
	[[ -z $(in_root --verify "$name") ]] || fail "dpkg --verify: $deb"
	check_installed "$root/usr" changelog.gz copyright
	in_root --purge "$name"
	if dpkg-query --root="$root" -W "$name" >/dev/null 2>&1; then
		fail "dpkg still knows $name after the purge"
	fi
	dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's:^\./:/:; s:/$::' >"$scratch/owned"
	check_removed "$root" /var/lib/dpkg "$scratch/owned"
	finish
	;;
lintian)
	needs lintian
	lintian --fail-on error,warning "$deb"
	echo "lintian: $deb"
	;;
rpm)
	needs rpm rpm2cpio cpio
	# Debian's rpm keeps its database under HOME, and says on each change
	# that alien should make the package; this one knows.
	export HOME=$scratch/home
	mkdir -p "$HOME"
	rpm_q() { rpm "$@" 2>/dev/null; }
	in_root() {
		local status=0
		rpm --root "$root" --dbpath /var/lib/rpm "$@" 2>"$scratch/rpm.err" || status=$?
		grep -v -e 'use Alien instead' -e 'know what you are doing' "$scratch/rpm.err" >&2 || true
		return $status
	}
	[[ $(rpm_q -qp --qf '%{ARCH}' "$rpm") == "$rpm_arch" ]] ||
		fail "$rpm is not for $rpm_arch: $(rpm_q -qp --qf '%{ARCH}' "$rpm")"
	grep -qx "/usr/share/doc/$name/copyright" <<<"$(rpm_q -qp --licensefiles "$rpm")" ||
		fail "$rpm has no %license copyright file"
	root=$scratch/root
	mkdir -p "$root"
	in_root --nodeps --ignorearch -i "$rpm"
	[[ $(in_root -q --qf '%{ARCH}' "$name") == "$rpm_arch" ]] || fail "rpm did not install $rpm"
	[[ -z $(in_root -V "$name") ]] || fail "rpm -V: $rpm"
	check_installed "$root/usr" CHANGELOG.md copyright
	in_root -e "$name"
	if in_root -q "$name" >/dev/null 2>&1; then
		fail "rpm still knows $name after the removal"
	fi
	rpm_q -qpl "$rpm" >"$scratch/owned"
	check_removed "$root" /var/lib/rpm "$scratch/owned"
	finish
	;;
rpmlint)
	needs rpmlint
	# rpmlint exits non-zero on any error that the project's filters let
	# through; a warning that no filter names is shown, and fails too.
	rpmlint -c "$rpmlint_config" "$rpm" | tee "$scratch/rpmlint.out"
	if grep -q ' W: ' "$scratch/rpmlint.out"; then fail "rpmlint warns of $rpm"; fi
	;;
tarball)
	# The README's commands, with a throwaway prefix in place of /usr/local.
	prefix=$scratch/prefix
	mkdir -p "$prefix"
	tar -xzf "$tarball" -C "$prefix" --strip-components=1 --no-overwrite-dir
	check_installed "$prefix" CHANGELOG.md copyright
	rm -r "${prefix:?}/bin/$name" "$prefix/share/man/man1/$name.1.gz" "$prefix/share/doc/$name"
	: >"$scratch/owned"
	check_removed "$prefix" "" "$scratch/owned"
	finish
	;;
install)
	# This build's own install, as the README gives it, into a prefix with
	# a space in it, and its removal: what any system wants, the licence
	# and the upstream changelog; lintian's override, the Debian changelog
	# and the DEP-5 copyright are the packages' alone.
	prefix="$scratch/source install"
	cmake --install . --prefix "$prefix" --strip >/dev/null
	[[ ! -e $prefix/share/lintian ]] || fail "cmake --install put lintian's override in $prefix"
	check_installed "$prefix" CHANGELOG.md LICENSE
	cmp -s "$prefix/share/doc/$name/LICENSE" "$source_dir/LICENSE" ||
		fail "cmake --install's LICENSE is not the source's"
	cmake -P uninstall.cmake >/dev/null
	left=$(find "$prefix" ! -type d -o -name "$name")
	[[ -z $left ]] || fail "uninstall.cmake left $left"
	finish
	;;
docdir)
	# A build given a doc directory of its own: the install honours it, the
	# packages keep the one Debian Policy and the RPM's %license name.
	build=$scratch/build prefix=$scratch/prefix
	cmake -S "$source_dir" -B "$build" -G Ninja -DPRIME_STATIC=ON -DBUILD_TESTING=OFF \
		-DCMAKE_INSTALL_DOCDIR=share/doc/custom >/dev/null
	cmake --build "$build" >/dev/null
	cmake --install "$build" --prefix "$prefix" >/dev/null
	[[ -f $prefix/share/doc/custom/LICENSE && ! -e $prefix/share/doc/$name ]] ||
		fail "cmake --install did not use CMAKE_INSTALL_DOCDIR"
	(cd "$build" && cpack -G TGZ >/dev/null)
	listing=$(tar -tzf "$build/$tarball")
	grep -q "/share/doc/$name/copyright\$" <<<"$listing" ||
		fail "the tarball of a build with its own CMAKE_INSTALL_DOCDIR has no share/doc/$name"
	if grep -q "/share/doc/custom" <<<"$listing"; then
		fail "the tarball of a build with its own CMAKE_INSTALL_DOCDIR holds that directory too"
	fi
	cmake -P "$build/uninstall.cmake" >/dev/null
	left=$(find "$prefix" ! -type d -o -name custom)
	[[ -z $left ]] || fail "uninstall.cmake left $left"
	echo "CMAKE_INSTALL_DOCDIR: honoured by cmake --install, not by the packages"
	;;
source)
	# package_source: the files of the commit, under the release's name,
	# beside the binary packages, whose bytes and sums it leaves alone.
	needs git
	sums() { cat ./*.sha256 | grep -v " $source_tarball\$" || true; }
	before=$(sums)
	cmake --build . --target package_source >/dev/null
	[[ $(sums) == "$before" ]] || fail "package_source changed the binary packages' sums"
	sha256sum --quiet -c "$source_tarball.sha256" || fail "$source_tarball does not match its .sha256"
	tracked=$(git -C "$source_dir" ls-tree -r --name-only HEAD)
	diff <(while read -r file; do echo "$name-$version/$file"; done <<<"$tracked" | sort) \
		<(tar -tzf "$source_tarball" | grep -v '/$' | sort) ||
		fail "$source_tarball does not hold exactly the commit's files"
	echo "$source_tarball: the $(wc -l <<<"$tracked") files of $(git -C "$source_dir" rev-parse --short HEAD)"
	;;
checksums)
	# Each package has its .sha256, as sha256sum -c reads it, and matches it.
	for package in "${packages[@]}"; do
		[[ -f $package ]] || fail "$package was not made"
		[[ -f $package.sha256 ]] || fail "$package has no .sha256"
		sha256sum --quiet -c "$package.sha256" || fail "$package does not match its .sha256"
		echo "$package: $(cut -d ' ' -f 1 "$package.sha256")"
	done
	;;
dynamic)
	# The plain dynamic build with the project's hardening, as hardening-check
	# reads it, but from readelf, which every system with a compiler has:
	# position-independent, bound at start, its GOT read-only once bound,
	# its stack not executable, and the stack protector's and the fortified
	# calls among the symbols it takes from the C library.
	header=$("$readelf" -h "$binary")
	dynamic=$("$readelf" -d "$binary")
	segments=$("$readelf" -lW "$binary")
	symbols=$("$readelf" --dyn-syms -W "$binary")
	grep -q 'Type: *DYN ' <<<"$header" || fail "$binary is not position-independent"
	grep -q 'FLAGS_1.*Flags:.* PIE' <<<"$dynamic" || fail "$binary has no PIE flag"
	grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*Flags:.* NOW' <<<"$dynamic" ||
		fail "$binary is not bound at start (BIND_NOW)"
	grep -q '^ *GNU_RELRO ' <<<"$segments" || fail "$binary has no GNU_RELRO segment"
	[[ $(awk '$1 == "GNU_STACK" { print $7 }' <<<"$segments") == RW ]] ||
		fail "$binary: its stack is not RW"
	grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$binary: no stack protector"
	grep -Eq ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$binary: no fortified call"
	echo "$binary: PIE, BIND_NOW, RELRO, stack RW, stack protector, fortified calls"
	;;
zip)
	# The Windows zip: the program, its licences, its README and the page as
	# text under one top directory, and the program answering under wine.
	# The .exe keeps the address randomisation, high-entropy addresses and NX
	# that the linker gives it, and main checks its stack canary.
	needs unzip
	top=$(basename "$zip" .zip)
	pe=$("$objdump" -p "$binary")
	for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
		grep -q "^[[:space:]]*$flag\$" <<<"$pe" || fail "$binary lacks $flag"
	done
	code=$(main_code "$binary")
	grep -q "<__stack_chk_fail>" <<<"$code" || fail "$binary: main checks no stack canary"
	[[ $(unzip -Z1 "$zip" | sort | xargs) == \
		"$top/LICENSE.txt $top/README.txt $top/$name.exe $top/$name.txt" ]] ||
		fail "$zip holds $(unzip -Z1 "$zip" | xargs)"
	grep -q winpthreads <<<"$(unzip -p "$zip" "$top/LICENSE.txt")" ||
		fail "$zip: LICENSE.txt names no winpthreads"
	grep -q '^EXIT STATUS' <<<"$(unzip -p "$zip" "$top/$name.txt")" || fail "$zip: no rendered page"
	unzip -q "$zip" -d "$scratch"
	cmp -s "$scratch/$top/$name.exe" "$(restripped)" || fail "$zip: its program is not $binary stripped"
	[[ $can_run == yes ]] || skip "every check passed but the run: wine is not installed"
	got=$(echo 121 | "${runner[@]}" "$scratch/$top/$name.exe")
	[[ $got == no ]] || fail "$zip: its program said '$got' for 121 under wine"
	echo "$zip: passed"
	;;
*)
	fail "no check $check"
	;;
esac
