# shellcheck shell=bash
# SPDX-License-Identifier: ISC
#
# Sourced by the CI scripts that make a root or mount something in a
# scratch directory (.ci/bare-debian, .ci/distro).
#
# in_namespace NAME SCRIPT ARG...: makes a scratch directory
# /var/tmp/NAME.XXXXXX, open to the system users that apt and man-db
# switch to, and runs SCRIPT --inside DIRECTORY ARG... in a PID and mount
# namespace of its own; then exits with its status.  Whatever way the run
# ends, the kernel ends every process in the namespace and drops its
# mounts with it: bash runs an EXIT trap on exit, not on a signal, and a
# run stopped by one once left proc and dev/pts mounted and apt-get
# running.  Outside the namespace only the directory is made and waited
# on; on exit or on SIGHUP, SIGINT or SIGTERM the namespace is ended and
# the directory removed, with the log beside it (DIRECTORY.log).
in_namespace() {
	local name=$1 script=$2 status=0
	shift 2
	scratch=$(mktemp -d "/var/tmp/$name.XXXXXX")
	namespace=
	trap end_namespace EXIT
	trap 'exit 129' HUP
	trap 'exit 130' INT
	trap 'exit 143' TERM
	chmod 755 "$scratch"
	# shellcheck disable=SC2016 # the namespace's shell expands them
	unshare --mount --propagation private --pid --fork --kill-child bash -c '
		trap "kill -KILL -1 2>/dev/null; exit 143" TERM
		"$@" &
		wait "$!"' bash "$script" --inside "$scratch" "$@" &
	namespace=$!
	wait "$namespace" || status=$?
	namespace=
	exit "$status"
}

# unshare blocks SIGINT and SIGTERM while it waits for its child, the
# namespace's first process, which runs the rest in the background: on
# SIGTERM that one kills every other process in the namespace, and
# unshare's wait, and so ours, ends only once the kernel has seen them all
# gone.  Before unshare has forked, killing unshare itself does it,
# through --kill-child.
end_namespace() {
	local status=$? first
	trap '' HUP INT TERM
	if [[ -n $namespace ]]; then
		first=$(cat "/proc/$namespace/task/$namespace/children" 2>/dev/null || true)
		if [[ -n $first ]]; then
			kill -TERM "$first" 2>/dev/null || true
		else
			kill -KILL "$namespace" 2>/dev/null || true
		fi
		wait "$namespace" || true
	fi
	rm -rf --one-file-system "$scratch" "$scratch.log"
	exit "$status"
}
