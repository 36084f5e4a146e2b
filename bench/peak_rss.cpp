// SPDX-License-Identifier: ISC
//
// peak_rss INPUT PROGRAM [ARG...]: runs PROGRAM with INPUT on standard
// input and output discarded, and prints its peak resident set in KiB.
//
// It forks, as /usr/bin/time does, and is itself small and static: the
// child's peak includes what it held before exec, so a large parent, or a
// spawn that shares the parent's memory until exec, would be measured in
// place of the program.
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
	if (argc < 3) {
		(void)std::fputs("usage: peak_rss INPUT PROGRAM [ARG...]\n", stderr);
		return 2;
	}
	const pid_t pid = fork();
	if (pid < 0)
		return 2;
	if (pid == 0) {
		const int in = open(argv[1], O_RDONLY);
		const int out = open("/dev/null", O_WRONLY);
		if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
			_exit(127);
		execv(argv[2], argv + 2);
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return 1;
	(void)std::printf("%ld\n", usage.ru_maxrss);
	return 0;
}
