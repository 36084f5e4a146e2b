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
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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

namespace {

// One line on standard error, written at once so that runs sharing it, as
// under xargs -P, cannot cut into each other's lines; an errno of 0 says
// that no system call told what went wrong.  Returns the exit status.
int report(std::ostream& err, const char* failed, int error)
{
	std::array<char, 160> line{};
	const int length = std::snprintf(
		line.data(), line.size(), "prime-number-solution: %s error%s%s\n", failed,
		error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
	if (length > 0)
		err.write(line.data(), std::min<std::streamsize>(length, line.size() - 1));
	err.flush();
	return 1;
}

} // namespace

// The answer to the value read from in, written on out; a failure of
// either is told on err.  Returns the exit status.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the standard streams' order
int answer(std::istream& in, std::ostream& out, std::ostream& err)
{
	// Empty or blank input stores nothing; starting from 0 makes that
	// case the same as letters: "yes".  Neither is an error, nor is a
	// clamped number, so the extraction's state is never looked at.
	int value = 0;
	in >> value;
	// The reader then settles the input for its next reader, or fails,
	// errno set, where a read failed: the extraction took that for the end
	// of input, and an answer would be about a value nobody gave.
	errno = 0;
	if (in.rdbuf()->pubsync() != 0)
		return report(err, "read", errno);

	// The last candidate is the ceiling of the root, not its floor: that is
	// how the answer is defined, and it costs a prime one division more.
	const int limit = ceil_sqrt(value);
	bool divisible = false;
	if (value > 3)
		for (int d = 2; d <= limit && !divisible; ++d)
			divisible = value % d == 0;

	// A lost answer must not look like success to the caller.  The line is
	// written in one piece, then flushed, and either may be where a full
	// device fails; errno is cleared first so that nothing before can leave
	// its own there.
	errno = 0;
	out << (divisible ? "no\n" : "yes\n");
	out.flush();
	if (!out)
		return report(err, "write", errno);
	return 0;
}

namespace {

// How standard input is read.  What is read past the number is lost to
// the next reader of the same input unless it can be given back, so each
// kind of input is read in the largest pieces that lose nothing of it;
// the man page tells the kinds.
struct plan {
	// What one read asks for.
	std::size_t asks = 1;
	// What one read takes: from a stream, bytes.  From a device of unknown
	// kind, perhaps a frame, cut if it fills the buffer.  From a pipe, a
	// byte, or a packet (an O_DIRECT writer's), whose rest a short read
	// drops.  From a socket, a message, whole or a read error; peeked at
	// first, so that one too long stays queued, unless the socket has a
	// peek offset past 0, which its readers share and a peek would skip.
	enum class unit {
		bytes,
		records,
#ifndef _WIN32
		packets,
		messages,
		peeked_messages,
#endif
	} takes = unit::bytes;
	// What is done once the number has been read: nothing, setting the
	// input back to just after it, or taking the rest of its typed line.
	enum class then { stays, seeks_back, ends_line } after = then::stays;
};

// The buffers: for a byte at a time, for a file or a device, and for a
// socket's largest message, UDP's among them.
constexpr std::size_t tiny = 512;
constexpr std::size_t small = 4096;
constexpr std::size_t large = 65536;

#ifdef _WIN32
// Windows has neither sockets nor terminal modes among its file types.
// Its C runtime writes "yes\r\n" in text mode, which a script in Git Bash
// or MSYS compares unequal to "yes": binary mode passes the bytes as they
// are, as on Linux.
plan how_to_read()
{
	for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
		(void)_setmode(fd, _O_BINARY);
	struct stat input {};
	const bool known = fstat(STDIN_FILENO, &input) == 0;
	if (known && S_ISFIFO(input.st_mode))
		return {};
	if (known && S_ISREG(input.st_mode))
		return {.asks = small, .after = plan::then::seeks_back};
	return {.asks = small};
}

long long read_input(char* into, std::size_t size)
{
	return _read(STDIN_FILENO, into, static_cast<unsigned int>(size));
}

void give_back(std::ptrdiff_t unread)
{
	(void)_lseeki64(STDIN_FILENO, -unread, SEEK_CUR);
}
#else
// The largest buffer up to the one wanted that the stack limit leaves room
// for beside the 32 KiB that the rest of a run may take: a run that could
// not hold it would crash.  Through a smaller one a message or a frame
// past its size is a read error, and all else reads the same.
std::size_t fitting(std::size_t wanted)
{
	rlimit stack{};
	if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur == RLIM_INFINITY)
		return wanted;
	const rlim_t room = stack.rlim_cur > 32768 ? stack.rlim_cur - 32768 : 0;
	for (const std::size_t size : {large, small})
		if (size <= wanted && size <= room)
			return size;
	return tiny;
}

plan messages(bool peeked)
{
	return {.asks = fitting(large),
		.takes = peeked ? plan::unit::peeked_messages : plan::unit::messages};
}

// Each probe tells the kind, or fails because the input is not of its
// kind, or fails for another reason (a security policy, a device that
// answers oddly), which leaves its question open and the probing going.
// fstat is no probe of a file: a FUSE file system may fail it.
plan how_to_read()
{
	if (lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0)
		return {.asks = fitting(small), .after = plan::then::seeks_back};
	int type = 0;
	socklen_t size = sizeof type;
	if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size) == 0) {
		if (type == SOCK_STREAM)
			return {};
		int offset = 0;
		size = sizeof offset;
		const bool no_offset =
			getsockopt(STDIN_FILENO, SOL_SOCKET, SO_PEEK_OFF, &offset, &size) == 0 &&
			offset <= 0;
		return messages(no_offset);
	}
	const bool maybe_socket = errno != ENOTSOCK;
	if (termios mode{}; tcgetattr(STDIN_FILENO, &mode) == 0) {
		// A master hands over what the programs on its terminal wrote, not
		// typed lines, though tcgetattr reports its terminal's mode; only a
		// master has a number to tell.
		unsigned int number = 0;
		const bool typed =
			(mode.c_lflag & ICANON) != 0 && ioctl(STDIN_FILENO, TIOCGPTN, &number) != 0;
		return {.after = typed ? plan::then::ends_line : plan::then::stays};
	}
	const bool maybe_terminal = errno != ENOTTY;
	struct stat input {};
	if (maybe_socket && !maybe_terminal && fstat(STDIN_FILENO, &input) == 0) {
		if (S_ISSOCK(input.st_mode))
			return messages(false);
		if (S_ISFIFO(input.st_mode))
			return {.takes = plan::unit::packets};
	}
	if (maybe_socket || maybe_terminal)
		return {.asks = fitting(small), .takes = plan::unit::records};
	return {.takes = plan::unit::packets};
}

long long read_input(char* into, std::size_t size)
{
	return read(STDIN_FILENO, into, size);
}

void give_back(std::ptrdiff_t unread)
{
	(void)lseek(STDIN_FILENO, -unread, SEEK_CUR);
}

// The bytes waiting to be read, or -1 where the input does not tell.
int waiting()
{
	int bytes = 0;
	return ioctl(STDIN_FILENO, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// The rest of a typed line, up to its newline.  A line ended by Ctrl-D has
// none, and then nothing more is waiting.
void end_line()
{
	for (char c = 0; c != '\n' && waiting() > 0 && read_input(&c, 1) == 1;) {
	}
}
#endif

// Standard input, read by the plan, as the stream that the extraction
// reads; it keeps the errno of the read that failed, for sync to tell.
class reader final : public std::streambuf {
public:
	reader(const plan& by, char* into) : how(by), buffer(into) {}

protected:
	int_type underflow() override
	{
		const long long got = error == 0 ? take() : 0;
		if (got <= 0)
			return traits_type::eof();
		setg(buffer, buffer, buffer + got);
		return traits_type::to_int_type(*buffer);
	}

	int sync() override
	{
		if (error != 0) {
			errno = error;
			return -1;
		}
		if (how.after == plan::then::seeks_back && gptr() != egptr())
			give_back(egptr() - gptr());
#ifndef _WIN32
		if (how.after == plan::then::ends_line && gptr() != egptr() && *gptr() != '\n')
			end_line();
#endif
		setg(buffer, buffer, buffer);
		return 0;
	}

private:
	// One read by the plan: the bytes it gave, 0 at the end, or -1 with
	// error set.
	long long take()
	{
		switch (how.takes) {
		case plan::unit::bytes: return checked(read_input(buffer, how.asks));
		case plan::unit::records: {
			const long long got = checked(read_input(buffer, how.asks));
			return std::cmp_equal(got, how.asks) ? fail(EMSGSIZE) : got;
		}
#ifndef _WIN32
		case plan::unit::packets: return packet();
		case plan::unit::messages:
		case plan::unit::peeked_messages: return message();
#endif
		}
		return fail(EINVAL);
	}

	long long checked(long long got)
	{
		return got < 0 ? fail(errno) : got;
	}

	long long fail(int why)
	{
		error = why;
		return -1;
	}

#ifndef _WIN32
	// A byte of a pipe.  No flag on the reader's side tells a packet pipe;
	// the bytes waiting do, dropping by more than a read took when it cut
	// a packet.  They are counted before each read, once some are there:
	// a read that waited for them could not tell.
	long long packet()
	{
		if (queued == 0)
			queued = waiting();
		if (queued == 0) {
			const int flags = fcntl(STDIN_FILENO, F_GETFL);
			pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
			if (flags >= 0 && (flags & O_NONBLOCK) == 0 && poll(&input, 1, -1) < 0)
				return fail(errno);
			queued = waiting();
		}
		const long long got = checked(read_input(buffer, 1));
		if (got > 0 && queued > 0) {
			const int left = waiting();
			if (left >= 0 && left < queued - 1)
				return fail(EMSGSIZE);
			queued = left;
		}
		return got;
	}

	// The next message, whole; an empty one is skipped, as far as the
	// socket tells it from the end.
	long long message()
	{
		for (;;) {
			if (how.takes == plan::unit::peeked_messages) {
				const ssize_t length =
					recv(STDIN_FILENO, nullptr, 0, MSG_PEEK | MSG_TRUNC);
				if (length < 0)
					return fail(errno);
				if (std::cmp_greater(length, how.asks))
					return fail(EMSGSIZE);
			}
			iovec part{.iov_base = buffer, .iov_len = how.asks};
			msghdr received{};
			received.msg_iov = &part;
			received.msg_iovlen = 1;
			const long long got = checked(recvmsg(STDIN_FILENO, &received, 0));
			if (got > 0 && (received.msg_flags & MSG_TRUNC) != 0)
				return fail(EMSGSIZE);
			if (got != 0 || ended())
				return got;
		}
	}

	// After an empty read: an empty message while the writer is there; the
	// end once it has gone, unless a message is still queued.  A datagram
	// socket never tells that its writer has gone.
	bool ended()
	{
		pollfd input{.fd = STDIN_FILENO, .events = POLLRDHUP, .revents = 0};
		const int polled = poll(&input, 1, 0);
		const bool gone = polled > 0 && (input.revents & (POLLRDHUP | POLLHUP)) != 0;
		const int left = gone ? waiting() : 1;
		if (polled < 0 || left < 0)
			error = errno;
		return polled < 0 || left <= 0;
	}

	int queued = 0;
#endif

	plan how;
	char* buffer;
	int error = 0;
};

// The buffer is on this frame, sized to the plan, so that only a socket's
// run has the large one: probing 64 KiB of stack at every start, as
// stack-clash protection does, costs a run a twentieth of its time, and
// a small stack limit could not hold it.
template <std::size_t size> [[gnu::noinline]] int answer_from_input(const plan& how)
{
	std::array<char, size> buffer;
	reader input(how, buffer.data());
	std::istream in(&input);
	return answer(in, std::cout, std::cerr);
}

} // namespace

int main()
{
	// Unbuffered, the line goes out in the one write that makes it, and the
	// C library has no buffer to size by asking what standard output is.
	(void)std::setvbuf(stdout, nullptr, _IONBF, 0);
	const plan how = how_to_read();
	const int status = how.asks > small  ? answer_from_input<large>(how)
			   : how.asks > tiny ? answer_from_input<small>(how)
					     : answer_from_input<tiny>(how);
	if (status != 0)
		return status;
	// NFS and FUSE may report a lost write only when the file is closed.
	if (close(STDOUT_FILENO) != 0)
		return report(std::cerr, "write", errno);
	return 0;
}
