// SPDX-License-Identifier: ISC
//
// prime-number-solution: read one integer from standard input and write one
// line.  For a value above 3 the line is "yes" when no integer from 2 up to
// the ceiling of its square root divides it, "no" when one does; every
// value of 3 or less is "yes".

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/socket.h>
#include <termios.h>
#endif

// The program is written for 32-bit values; int is the type whose
// extraction clamps to exactly that range.
static_assert(std::numeric_limits<int>::digits == 31, "int must be 32 bits");

// ceil_sqrt rests on a correctly rounded square root, which -ffast-math
// gives up.
#ifdef __FAST_MATH__
#error "prime-number-solution must not be built with -ffast-math"
#endif

// The smallest r with r * r >= a, or -1 for a negative a.
int ceil_sqrt(int a)
{
	if (a < 0)
		return -1;
	// Every int is exact as a double, and sqrt is correctly rounded.  Just
	// below a perfect square k * k the true root falls short of k by
	// 1 / (k + sqrt(k * k - 1)), more than 1 / (2k) and so over 1e-5 for
	// any k up to 46341, while the doubles below 2^16 are 2^-37 (about
	// 7.3e-12) apart: the rounded root stays below k, so truncating it
	// gives the exact floor.  That floor is at most 46340, whose square int
	// can hold.
	const int r = static_cast<int>(std::sqrt(static_cast<double>(a)));
	return r * r == a ? r : r + 1;
}

int main()
{
#ifdef _WIN32
	// In text mode Windows' C runtime writes "yes\r\n", which a script in
	// Git Bash or MSYS compares unequal to "yes"; binary mode passes the
	// bytes as they are, as on Linux.
	for (FILE* stream : {stdin, stdout, stderr})
		(void)_setmode(_fileno(stream), _O_BINARY);
#endif

	// The number's end is only known once the character after it has been
	// read, and what is read past it is lost to the next program on the same
	// input, as in printf '7\n8\n' | (prime-number-solution;
	// prime-number-solution), unless it can be given back.  So the input is
	// read in the largest pieces that lose nothing.  What can seek is read
	// through the buffer and set back.  A terminal in canonical mode hands
	// over one typed line a read; the rest of that line goes with the number.
	// A datagram socket hands over one message a read, and a smaller read
	// would drop the rest of it.  Everything else (a pipe, a stream socket, a
	// raw terminal, a file that cannot seek) is read a byte at a time, as the
	// shell's own read does, so that only the character that ends the number
	// is taken with it.
	bool set_back = false;
	bool byte_at_a_time = false;
	struct stat input {};
	if (fstat(STDIN_FILENO, &input) == 0) {
#ifdef _WIN32
		// Windows has neither sockets nor terminal modes among its file
		// types, and its C runtime may drop its buffer before a seek on
		// something else fails: only a file is set back.
		byte_at_a_time = S_ISFIFO(input.st_mode);
		set_back = S_ISREG(input.st_mode);
#else
		if (S_ISFIFO(input.st_mode)) {
			byte_at_a_time = true;
		} else if (S_ISSOCK(input.st_mode)) {
			int type = SOCK_STREAM;
			socklen_t size = sizeof type;
			(void)getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size);
			byte_at_a_time = type == SOCK_STREAM;
		} else if (lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) {
			set_back = true;
		} else {
			termios mode{};
			byte_at_a_time =
				tcgetattr(STDIN_FILENO, &mode) != 0 || (mode.c_lflag & ICANON) == 0;
		}
#endif
	}
	if (byte_at_a_time)
		(void)std::setvbuf(stdin, nullptr, _IONBF, 0);

	// One line on standard error, written at once so that runs sharing it,
	// as under xargs -P, cannot cut into each other's lines; errno is 0
	// when no system call said what went wrong.
	const auto report = [](const char* failed, int error) {
		std::array<char, 160> line{};
		const int length = std::snprintf(
			line.data(), line.size(), "prime-number-solution: %s error%s%s\n", failed,
			error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
		if (length > 0)
			std::cerr.write(line.data(),
					std::min<std::streamsize>(length, line.size() - 1));
		std::cerr.flush();
		return 1;
	};

	// Empty or blank input stores nothing; starting from 0 makes that
	// case the same as letters: "yes".  Neither is an error, nor is a
	// clamped number, so the extraction's state is never looked at.  A read
	// that failed is another matter: an answer would be about a value
	// nobody gave.  The C stream under std::cin tells that failure apart
	// from the end of input, and errno then holds the read's own error.
	int value = 0;
	errno = 0;
	std::cin >> value;
	if (std::ferror(stdin) != 0)
		return report("read", errno);
	// Now rather than at exit, where the C library would: a run killed
	// while its answer waits on a full pipe never gets there, and would
	// leave the next reader of a shared file nothing.  The seek comes after
	// the read's check, so that a read error is never reported as its own.
	if (set_back)
		(void)std::fseek(stdin, 0, SEEK_CUR);

	// The last candidate is the ceiling of the root, not its floor: that is
	// how the answer is defined, and it costs a prime one division more.
	const int limit = ceil_sqrt(value);
	bool divisible = false;
	if (value > 3)
		for (int d = 2; d <= limit && !divisible; ++d)
			divisible = value % d == 0;

	// A lost answer must not look like success to the caller.  On a full
	// device only the flush fails, so the flush is what is checked, and
	// errno is cleared first so that nothing before can leave its own there.
	errno = 0;
	std::cout << (divisible ? "no" : "yes") << '\n';
	std::cout.flush();
	if (!std::cout)
		return report("write", errno);
	// NFS and FUSE may report a lost write only when the file is closed,
	// and Linux asks the file system at every close of any descriptor of
	// it.  Closing a duplicate hears that error and leaves standard output
	// open for whoever called main (the tests run it in process).  With no
	// descriptor to spare, the answer written stands.
	const int duplicate = dup(STDOUT_FILENO);
	if (duplicate >= 0 && close(duplicate) != 0)
		return report("write", errno);
	return 0;
}
