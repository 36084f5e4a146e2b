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
#include <cstdint>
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
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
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

// What one read or peek of a byte stream asks for, and so the longest line
// that a canonical terminal hands over; a file is read through it and set
// back.
constexpr std::size_t piece = 4096;
// The longest message taken whole: UDP's.
constexpr std::size_t longest_message = 65536;
// The buffer where the stack has no room for a piece.
constexpr std::size_t scant = 512;

// How the bytes of standard input are taken.  What is taken past the
// number is lost to the next reader unless it can be set back, so each kind
// that the calls below can tell is taken exactly: a file is read ahead and
// set back; a pipe gives a byte a call; a stream socket is looked at
// without taking, and then only what the number used is taken; a socket
// that keeps messages gives one message a read, and its length first; a
// canonical terminal gives a line a read.  Whatever cannot be told is read
// through the buffer: never a false answer, but perhaps more than the
// number is taken.
enum class kind {
	seekable,
	byte_stream,
	unknown,
#ifndef _WIN32
	pipe,
	nonblocking_pipe,
	stream_socket,
	messages,
	sequenced,
	unknown_messages,
	typed_lines,
#endif
};

// The grammar that the extraction reads, over bytes only looked at, to
// size what is taken: blanks of the classic locale, one optional sign,
// decimal digits, then the one character that ends the number.  A mistake
// here can only take too much or too little, never change the answer: the
// extraction reads the bytes taken, not these.
class number_scan {
public:
	// How many of the bytes the number uses, the character that ends it
	// among them: all of them where it goes on past them.
	[[nodiscard]] ssize_t through_end(const char* bytes, ssize_t size)
	{
		for (ssize_t i = 0; i < size; ++i)
			if (ends_at(bytes[i]))
				return i + 1;
		return size;
	}
	[[nodiscard]] bool done() const { return at == place::ended; }

private:
	enum class place { blanks, sign, digits, ended } at = place::blanks;
	bool ends_at(char c)
	{
		const bool digit = c >= '0' && c <= '9';
		switch (at) {
		case place::blanks:
			if (std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0')
				return false;
			if (c == '+' || c == '-') {
				at = place::sign;
				return false;
			}
			break;
		case place::sign:
		case place::digits: break;
		case place::ended: return true;
		}
		if (digit) {
			at = place::digits;
			return false;
		}
		at = place::ended;
		return true;
	}
};

#ifdef _WIN32
// Windows has neither sockets nor terminal modes among its file types.
// Its C runtime writes "yes\r\n" in text mode, which a script in Git Bash
// or MSYS compares unequal to "yes": binary mode passes the bytes as they
// are, as on Linux.
kind kind_of_input()
{
	for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
		(void)_setmode(fd, _O_BINARY);
	struct stat input {};
	const bool known = fstat(STDIN_FILENO, &input) == 0;
	if (known && S_ISFIFO(input.st_mode))
		return kind::byte_stream;
	if (known && S_ISREG(input.st_mode))
		return kind::seekable;
	return kind::unknown;
}

ssize_t read_input(char* into, std::size_t size)
{
	return _read(STDIN_FILENO, into, static_cast<unsigned int>(size));
}

void give_back(std::streamsize unread)
{
	(void)_lseeki64(STDIN_FILENO, -unread, SEEK_CUR);
}

std::uintmax_t stack_room()
{
	return longest_message;
}
#else
ssize_t read_input(char* into, std::size_t size)
{
	return read(STDIN_FILENO, into, size);
}

void give_back(std::streamsize unread)
{
	(void)lseek(STDIN_FILENO, -unread, SEEK_CUR);
}

// vmsplice(2) takes a pipe's bytes as a read does, but leaves the rest of
// a packet queued where a read of a packet pipe drops it.  It writes,
// though, where the input is open for writing, and waits unless told not
// to.  A pipe open both ways, as `exec 3<>fifo` holds one open, is opened
// anew for reading alone in its place; one open for writing alone is read,
// which fails.  The descriptor given stays open beside it until the run
// ends: as `prog <>fifo` opens one, it may be the FIFO's only writer, and
// closed, the FIFO would end before anyone wrote to it.  It is kept above
// the standard three, where a closed standard error would have it take
// the error's line.
kind pipe_kind()
{
	const int flags = fcntl(STDIN_FILENO, F_GETFL);
	if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY)
		return kind::unknown;
	if ((flags & O_ACCMODE) == O_RDWR) {
		const int reading =
			open("/proc/self/fd/0", O_RDONLY | O_CLOEXEC | (flags & O_NONBLOCK));
		if (reading < 0 || fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) < 0 ||
		    dup2(reading, STDIN_FILENO) != STDIN_FILENO)
			return kind::unknown;
		(void)close(reading);
	}
	return (flags & O_NONBLOCK) != 0 ? kind::nonblocking_pipe : kind::pipe;
}

// A socket that keeps messages, unless a peek offset is set, which its
// readers share and a peek would move, or its kind reads otherwise than a
// datagram's (a netlink or packet socket has no peek offset at all).
kind socket_kind()
{
	int type = 0;
	socklen_t size = sizeof type;
	if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
		return kind::unknown_messages;
	if (type == SOCK_STREAM)
		return kind::stream_socket;
	int offset = 0;
	size = sizeof offset;
	if (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_PEEK_OFF, &offset, &size) != 0 || offset >= 0)
		return kind::unknown_messages;
	return type == SOCK_SEQPACKET ? kind::sequenced
	       : type == SOCK_DGRAM   ? kind::messages
				      : kind::unknown_messages;
}

// A terminal whose reads hand over typed lines, none past the end of the
// line it is in, or one whose reads give what is there, as a raw terminal,
// a master (which hands over what the programs on its terminal wrote,
// though tcgetattr reports its terminal's mode; only a master has a
// number) or EXTPROC's.
kind terminal_kind(const termios& mode)
{
	unsigned int number = 0;
	const bool typed = (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & EXTPROC) == 0 &&
			   ioctl(STDIN_FILENO, TIOCGPTN, &number) != 0;
	return typed ? kind::typed_lines : kind::byte_stream;
}

// fstat tells most kinds at once, but a FUSE file system may fail it; the
// calls after it each tell their kind or fail, for that reason or another
// (a security policy, a device that answers oddly).
kind kind_of_input()
{
	struct stat input {};
	const bool stated = fstat(STDIN_FILENO, &input) == 0;
	if (stated && S_ISFIFO(input.st_mode))
		return pipe_kind();
	if (stated && S_ISSOCK(input.st_mode))
		return socket_kind();
	if (termios mode{};
	    (!stated || S_ISCHR(input.st_mode)) && tcgetattr(STDIN_FILENO, &mode) == 0)
		return terminal_kind(mode);
	if (lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0)
		return kind::seekable;
	if (stated)
		return S_ISREG(input.st_mode) && errno == ESPIPE ? kind::byte_stream
								 : kind::unknown;
	int type = 0;
	socklen_t size = sizeof type;
	if (errno != EBADF &&
	    (getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size) == 0 || errno != ENOTSOCK))
		return socket_kind();
	return kind::unknown;
}

// The stack this frame may still grow by: the limit, less what the
// environment, the arguments and the frames up to here already hold.  The
// program's name lies at the top of the stack, above all of them but its
// own few bytes, which the room to spare makes up for.
std::uintmax_t stack_room()
{
	rlimit stack{};
	if (getrlimit(RLIMIT_STACK, &stack) != 0)
		return 0;
	if (stack.rlim_cur == RLIM_INFINITY)
		return std::numeric_limits<std::uintmax_t>::max();
	const char here = 0;
	const auto bottom = reinterpret_cast<std::uintptr_t>(&here);
	const std::uintptr_t top = getauxval(AT_EXECFN);
	if (top <= bottom || top - bottom >= stack.rlim_cur)
		return 0;
	return stack.rlim_cur - (top - bottom);
}
#endif

// Standard input, taken by its kind, as the stream that the extraction
// reads: it only ever holds bytes taken from the input.  It keeps the
// errno of the read that failed, for sync to tell.
class reader final : public std::streambuf {
public:
	reader(kind of, char* into, std::size_t size) : input(of), buffer(into), room(size) {}

protected:
	int_type underflow() override
	{
		const ssize_t got = error == 0 && !ended ? take() : 0;
		ended = got == 0;
		if (got <= 0)
			return traits_type::eof();
		setg(buffer, buffer, buffer + got);
		return traits_type::to_int_type(*buffer);
	}

	// Sets a file back to just after the number, or tells the read that
	// failed.
	int sync() override
	{
		if (error != 0) {
			errno = error;
			return -1;
		}
		if (input == kind::seekable && gptr() != egptr())
			give_back(egptr() - gptr());
		setg(buffer, buffer, buffer);
		return 0;
	}

private:
	// The bytes taken, 0 at the end, or -1 with error set.
	ssize_t take()
	{
		switch (input) {
		case kind::seekable: return checked(read_input(buffer, room));
		case kind::byte_stream: return scanned(checked(read_input(buffer, 1)));
		case kind::unknown: return records(checked(read_input(buffer, room)));
#ifndef _WIN32
		case kind::pipe: return from_pipe(0);
		case kind::nonblocking_pipe: return from_pipe(SPLICE_F_NONBLOCK);
		case kind::stream_socket: return from_stream_socket();
		case kind::messages:
		case kind::sequenced: return message();
		case kind::unknown_messages: return unknown_message();
		// A read hands over one typed line, or what of it fits, whatever
		// ended it: only a read that goes past its end tells where that is.
		case kind::typed_lines: return checked(read_input(buffer, room));
#endif
		}
		return fail(EINVAL);
	}

	ssize_t checked(ssize_t got)
	{
		return got < 0 ? fail(errno) : got;
	}

	ssize_t fail(int why)
	{
		error = why;
		return -1;
	}

	ssize_t scanned(ssize_t got)
	{
		if (got > 0)
			(void)scan.through_end(buffer, got);
		return got;
	}

	// A read of a kind not told, which may have cut a record that filled
	// the buffer.
	ssize_t records(ssize_t got)
	{
		return got <= 0 ? got : kept(got, std::cmp_equal(got, room));
	}

	// The bytes of a record or a message that a read may have cut: safe
	// only where the number ended in what was kept.
	ssize_t kept(ssize_t got, bool cut)
	{
		(void)scan.through_end(buffer, got);
		return cut && !scan.done() ? fail(EMSGSIZE) : got;
	}

#ifndef _WIN32
	// What the number uses of the bytes looked at, the scan left as it was.
	[[nodiscard]] ssize_t needed(ssize_t seen) const
	{
		number_scan ahead = scan;
		return ahead.through_end(buffer, seen);
	}

	// A byte a call, so that what follows the number stays; a pipe where
	// a security policy refuses vmsplice(2) is read as a kind not told: a
	// read of a packet pipe gives a packet whole, or cut where it fills the
	// buffer.
	ssize_t from_pipe(unsigned int flags)
	{
		iovec byte{.iov_base = buffer, .iov_len = 1};
		const ssize_t got = vmsplice(STDIN_FILENO, &byte, 1, flags);
		if (got < 0 && errno != EAGAIN) {
			input = kind::unknown;
			return take();
		}
		return scanned(checked(got));
	}

	ssize_t from_stream_socket()
	{
		const ssize_t seen = recv(STDIN_FILENO, buffer, room, MSG_PEEK);
		if (seen <= 0)
			return seen < 0 ? fail(errno) : seen;
		return scanned(checked(
			recv(STDIN_FILENO, buffer, static_cast<std::size_t>(needed(seen)), 0)));
	}

	// The next message, whole, its length peeked at first so that one too
	// long stays queued, unless the number ends in what fits, when the rest
	// goes with it.  An empty message is skipped.
	ssize_t message()
	{
		for (;;) {
			const ssize_t length =
				recv(STDIN_FILENO, buffer, room, MSG_PEEK | MSG_TRUNC);
			if (length < 0)
				return fail(errno);
			if (std::cmp_greater(length, room) && !number_ends_in_room())
				return fail(EMSGSIZE);
			const ssize_t got = received();
			if (got != 0)
				return got;
			if (const ssize_t end = after_empty(); end <= 0)
				return end;
		}
	}

	[[nodiscard]] bool number_ends_in_room() const
	{
		number_scan ahead = scan;
		(void)ahead.through_end(buffer, static_cast<ssize_t>(room));
		return ahead.done();
	}

	// A message taken into the buffer: cut, it is a read error unless the
	// number ended in what was kept.
	ssize_t received()
	{
		iovec part{.iov_base = buffer, .iov_len = room};
		msghdr taken{};
		taken.msg_iov = &part;
		taken.msg_iovlen = 1;
		const ssize_t got = checked(recvmsg(STDIN_FILENO, &taken, 0));
		if (got <= 0)
			return got;
		if (queued > 0)
			queued -= got;
		return kept(got, (taken.msg_flags & MSG_TRUNC) != 0);
	}

	// After an empty read: 1 for an empty message, 0 for the end, or -1.
	// While the writer is there and the socket not shut for reading, it was
	// a message.  Once either has gone an empty message reads as the end
	// does: it is one while bytes are still queued, and what is queued is
	// counted once and then kept count of, but counted again now and then,
	// as another reader may have taken some.  A datagram socket counts its
	// next message alone, which may be empty too: a read error then.
	ssize_t after_empty()
	{
		pollfd state{.fd = STDIN_FILENO, .events = POLLRDHUP, .revents = 0};
		if (poll(&state, 1, 0) < 0)
			return fail(errno);
		if ((state.revents & (POLLRDHUP | POLLHUP)) == 0)
			return 1;
		if (++empties >= recount || queued <= 0) {
			int bytes = 0;
			if (ioctl(STDIN_FILENO, FIONREAD, &bytes) != 0)
				return fail(errno);
			queued = bytes;
			recount = empties * 2;
		}
		if (queued > 0)
			return 1;
		return input == kind::sequenced ? 0 : fail(ENOMSG);
	}

	// A socket whose kind or peek offset is not known: a message, or bytes
	// of a stream, taken with no peek, a cut one safe only where the number
	// ended in what was kept.  An empty read may be an empty message: it is
	// the end only where nothing says otherwise.
	ssize_t unknown_message()
	{
		for (;;) {
			const ssize_t got = received();
			if (got != 0)
				return got;
			if (const ssize_t end = after_empty(); end <= 0)
				return end;
		}
	}

	ssize_t queued = 0;
	unsigned int empties = 0;
	unsigned int recount = 1;
#endif

	kind input;
	char* buffer;
	std::size_t room;
	number_scan scan;
	int error = 0;
	bool ended = false;
};

// The buffer is on this frame, sized to the kind, so that only a socket's
// run has the large one: probing 64 KiB of stack at every start, as
// stack-clash protection does, costs a run a twentieth of its time, and the
// stack left may not hold it.
template <std::size_t size> [[gnu::noinline]] int answer_from_input(kind of)
{
	std::array<char, size> buffer;
	reader input(of, buffer.data(), buffer.size());
	std::istream in(&input);
	return answer(in, std::cout, std::cerr);
}

// Beyond the buffer, what the rest of a run takes of the stack, with room
// to spare.
constexpr std::size_t rest_of_run = 16384;

int read_answer_write(kind of)
{
	const std::uintmax_t room = stack_room();
#ifndef _WIN32
	if ((of == kind::messages || of == kind::sequenced || of == kind::unknown_messages) &&
	    room >= longest_message + rest_of_run)
		return answer_from_input<longest_message>(of);
#endif
	// cppcheck-suppress knownConditionTrueFalse ; a constant on Windows
	return room >= piece + rest_of_run ? answer_from_input<piece>(of)
					   : answer_from_input<scant>(of);
}

} // namespace

int main()
{
	// Unbuffered, the line goes out in the one write that makes it, and the
	// C library has no buffer to size by asking what standard output is.
	(void)std::setvbuf(stdout, nullptr, _IONBF, 0);
	const int status = read_answer_write(kind_of_input());
	if (status != 0)
		return status;
	// NFS and FUSE may report a lost write only when the file is closed.
	if (close(STDOUT_FILENO) != 0)
		return report(std::cerr, "write", errno);
	return 0;
}
