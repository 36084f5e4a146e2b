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
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <poll.h>
#include <streambuf>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <utility>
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

namespace {

// How standard input is read.  The number's end is only known once the
// character after it has been read, and what is read past it is lost to the
// next program on the same input, as in printf '7\n8\n' |
// (prime-number-solution; prime-number-solution), unless it can be given
// back.  So the input is read in the largest pieces that lose nothing.
enum class reading {
	// What can seek: through the buffer, then set back to just after the
	// number.
	set_back,
	// A terminal in canonical mode hands over one typed line a read, and the
	// rest of that line goes with the number; anything whose kind cannot be
	// told is read so too, which may take more than the number from it but
	// never gives a wrong answer.
	through_buffer,
	// A socket whose kind cannot be told may hand over a message a read: a
	// buffer as large as any message the program takes.
	through_large_buffer,
	// A socket that keeps each write as a message hands over one message a
	// read, and a smaller read would drop the rest of it.
	by_message,
	// Everything else (a pipe, a stream socket, a raw terminal, a
	// pseudo-terminal's master, a file that cannot seek), as the shell's own
	// read does, so that only the character that ends the number is taken
	// with it.
	byte_at_a_time,
};

#ifndef _WIN32
// Told by what standard input can do, not by fstat, which on a file system
// that fails it (a FUSE getattr) would leave a file unknown.  A probe that
// fails for another reason than that the input is not of its kind (a
// getsockopt that a security policy denies) leaves it read through the
// buffer.
reading how_to_read()
{
	if (lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0)
		return reading::set_back;
	if (errno != ESPIPE)
		return reading::through_buffer;
	int type = 0;
	socklen_t size = sizeof type;
	if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size) == 0)
		return type == SOCK_STREAM ? reading::byte_at_a_time : reading::by_message;
	if (errno != ENOTSOCK)
		return reading::through_large_buffer;
	termios mode{};
	if (tcgetattr(STDIN_FILENO, &mode) != 0)
		return errno == ENOTTY ? reading::byte_at_a_time : reading::through_buffer;
	// A master hands over what the programs on its terminal wrote, not typed
	// lines, though tcgetattr reports its terminal's mode; only a master has
	// a number to tell.
	unsigned int number = 0;
	if ((mode.c_lflag & ICANON) == 0 || ioctl(STDIN_FILENO, TIOCGPTN, &number) == 0)
		return reading::byte_at_a_time;
	return reading::through_buffer;
}

// A socket's messages, each taken whole into the buffer given, as one
// stream: a number that a message does not end goes on in the next.  A
// message longer than the buffer is a read error, never a guess, and stays
// queued for the next reader.  An empty message is not the end of input:
// it is skipped, as far as the socket tells the two apart.  A datagram
// socket never ends; a sequenced-packet socket ends when its writer has
// closed it, and from then on an empty message that the end or another
// empty message follows reads as the end.
class message_reader final : public std::streambuf {
public:
	message_reader(char* begin, std::size_t size) : buffer(begin), capacity(size) {}
	// The errno of the read that failed, or 0.
	[[nodiscard]] int failure() const { return error; }

protected:
	int_type underflow() override
	{
		while (error == 0) {
			const ssize_t length = recv(STDIN_FILENO, nullptr, 0, MSG_PEEK | MSG_TRUNC);
			if (length < 0) {
				error = errno;
				break;
			}
			if (std::cmp_greater(length, capacity)) {
				error = EMSGSIZE;
				break;
			}
			// Another reader of the socket may have taken the message
			// peeked at; the one taken here is measured again.
			const ssize_t got = recv(STDIN_FILENO, buffer, capacity, MSG_TRUNC);
			if (got < 0)
				error = errno;
			else if (std::cmp_greater(got, capacity))
				error = EMSGSIZE;
			else if (got > 0) {
				setg(buffer, buffer, buffer + got);
				return traits_type::to_int_type(*buffer);
			} else if (ended())
				break;
		}
		return traits_type::eof();
	}

private:
	// After an empty read: the writer is there still, so that was an empty
	// message; or it has gone, and a message still queued is read.
	bool ended()
	{
		pollfd input{.fd = STDIN_FILENO, .events = POLLRDHUP, .revents = 0};
		if (poll(&input, 1, 0) < 0) {
			error = errno;
			return true;
		}
		if ((input.revents & (POLLRDHUP | POLLHUP)) == 0)
			return false;
		return recv(STDIN_FILENO, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT) <= 0;
	}

	char* buffer;
	std::size_t capacity;
	int error = 0;
};

// Reads the value where a message of up to 64 KiB, UDP's largest among
// them, is taken whole: from a socket that keeps messages, a message at a
// time, or from a socket whose kind cannot be told, through a buffer that
// large.  The buffer is on this function's stack, not main's: probing 64
// KiB of stack at every start, as stack-clash protection does, costs the
// other runs a twentieth of their time in page faults.  Returns the errno
// of the message read that failed, or 0.
[[gnu::noinline]] int read_large(reading how, int& value)
{
	std::array<char, 65536> buffer;
	if (how == reading::through_large_buffer) {
		// The C library keeps pointers into the buffer after this returns,
		// and uses them at exit to set the input back, never its bytes.
		(void)std::setvbuf(stdin, buffer.data(), _IOFBF, buffer.size());
		std::cin >> value;
		return 0;
	}
	message_reader messages(buffer.data(), buffer.size());
	std::streambuf* const standard_input = std::cin.rdbuf(&messages);
	std::cin >> value;
	std::cin.rdbuf(standard_input);
	return messages.failure();
}
#endif

} // namespace

int main()
{
#ifdef _WIN32
	// In text mode Windows' C runtime writes "yes\r\n", which a script in
	// Git Bash or MSYS compares unequal to "yes"; binary mode passes the
	// bytes as they are, as on Linux.
	for (FILE* stream : {stdin, stdout, stderr})
		(void)_setmode(_fileno(stream), _O_BINARY);

	// Windows has neither sockets nor terminal modes among its file types,
	// and its C runtime may drop its buffer before a seek on something else
	// fails: only a file is set back.
	reading how = reading::through_buffer;
	if (struct stat input{}; fstat(STDIN_FILENO, &input) == 0)
		how = S_ISFIFO(input.st_mode)  ? reading::byte_at_a_time
		      : S_ISREG(input.st_mode) ? reading::set_back
					       : reading::through_buffer;
	if (how == reading::byte_at_a_time)
		(void)std::setvbuf(stdin, nullptr, _IONBF, 0);
#else
	// Big enough for a whole typed line: Linux keeps 4095 characters and the
	// newline of a line in canonical mode.  The C library keeps pointers
	// into it after main returns, and uses them at exit to set the input
	// back, never its bytes.
	std::array<char, 4096> buffer;
	const reading how = how_to_read();
	if (how == reading::byte_at_a_time)
		(void)std::setvbuf(stdin, nullptr, _IONBF, 0);
	else if (how == reading::set_back || how == reading::through_buffer)
		(void)std::setvbuf(stdin, buffer.data(), _IOFBF, buffer.size());
#endif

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
	// from the end of input, and errno then holds the read's own error; a
	// socket's messages, read apart, tell their own.
	int value = 0;
	errno = 0;
	if (how != reading::through_large_buffer && how != reading::by_message)
		std::cin >> value;
#ifndef _WIN32
	else if (const int lost = read_large(how, value); lost != 0)
		return report("read", lost);
#endif
	if (std::ferror(stdin) != 0)
		return report("read", errno);
	// Now rather than at exit, where the C library would: a run killed
	// while its answer waits on a full pipe never gets there, and would
	// leave the next reader of a shared file nothing.  The seek comes after
	// the read's check, so that a read error is never reported as its own.
	if (how == reading::set_back)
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
	// descriptor to spare for the duplicate, standard output itself is
	// closed: nothing more is written to it.
	const int duplicate = dup(STDOUT_FILENO);
	if (close(duplicate >= 0 ? duplicate : STDOUT_FILENO) != 0)
		return report("write", errno);
	return 0;
}
