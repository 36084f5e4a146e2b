#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# reprotest.sh PRESET [STORE]
#
# Builds PRESET's packages from a clone of this commit three times with
# reprotest, and fails unless every .deb, .rpm, .tar.gz and .zip comes out
# the same bytes each time; where one differs, diffoscope says how (and
# STORE, if given, keeps the packages and its report).  The second build
# varies all that reprotest can vary here but the user; the third the
# user and group too, in place of the file order (packaging/README.md says
# why).  Needs root, for the builds as another user and in another host
# name, and reprotest, diffoscope, disorderfs, faketime and sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
store=${2:-}

for tool in reprotest diffoscope disorderfs faketime sudo; do
	command -v "$tool" >/dev/null || { echo "reprotest.sh: $tool is not installed" >&2; exit 1; }
done

scratch=$(mktemp -d)
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The commit's tracked files and its history, which give the packages their
# time and the source tarball its files, and no build tree.
git clone -q --no-hardlinks . "$scratch/source"
chmod 755 "$scratch"

# The packages alone: the tests are the workflow's.
build="cmake --preset $preset -DBUILD_TESTING=OFF && cmake --build --preset $preset &&
	cmake --build --preset $preset --target package"
case $preset in
windows) artifacts="build/$preset/*.zip" ;;
package)
	build+=" && cmake --build --preset $preset --target package_source"
	artifacts="build/$preset/*.deb build/$preset/*.rpm build/$preset/*.tar.gz"
	;;
*) artifacts="build/$preset/*.deb build/$preset/*.rpm build/$preset/*.tar.gz" ;;
esac

# reprotest 0.7.23 runs "sudo -h localhost", which sudo 1.9 takes for a
# remote host and refuses: the host is this one, and is left out.
mkdir "$scratch/bin"
cat >"$scratch/bin/sudo" <<-'END'
	#!/bin/sh
	[ "$1" = -h ] && [ "$2" = localhost ] && shift 2
	exec /usr/bin/sudo "$@"
END
chmod 755 "$scratch/bin/sudo"
export PATH="$scratch/bin:$PATH"

# nobody cannot open /dev/fuse where it is root's alone, so disorderfs
# cannot run as the other user: the file order is varied in one build, the
# user and group in the other.
reprotest --verbosity=1 \
	--variations=+all,domain_host.use_sudo=1,user_group.available+=nobody:nogroup,-user_group \
	--extra-build=-fileordering,+user_group \
	${store:+--store-dir="$store"} \
	-s "$scratch/source" "$build" "$artifacts"
