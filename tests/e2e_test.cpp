// SPDX-License-Identifier: ISC
//
// End-to-end contract of the program, through its real interface: bytes on
// standard input, the exact standard output and standard error, the exit
// status.  The binary under test is the last argument, so the same tables
// run against the test build and against the release build users install;
// any arguments before it start it, an emulator for a foreign binary.

#include <gtest/gtest.h>

#ifdef PRIME_FAULT_FS
#define FUSE_USE_VERSION 31
#include <fuse.h>
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The program as it is started: an emulator and its options, when the
// binary is for another machine, then the binary itself.
std::vector<std::string> command;

// A Windows program (the build says so with --windows) runs here under
// wine, and says some things its own way.  The rows that mean nothing there
// are left out by the build, which passes a filter.
bool windows_program = false;

// Kinds of standard input: each row of the tables below is fed through one.
enum class In {
	file,
	pipe,
	socket,
	terminal,
	closed,
	directory,
	write_only,
	// A non-blocking pipe whose writer stays open: once its bytes are read,
	// a read finds nothing yet rather than the end.
	stalled_pipe,
	// Sockets that keep each write as one message.  Their rows' bytes are
	// the messages, each ended by a '|' that is not sent.
	seqpacket,
	datagram,
	// A pseudo-terminal in non-canonical mode, as an editor or a full-screen
	// program leaves it: a read takes whatever has been typed.
	raw_terminal,
	// A file on the test's own file system that cannot seek.
	unseekable,
};
// Standard output: captured in a file, or a way that writing it fails.
// lost_on_close is a file on the test's own file system that takes every
// write and reports the loss only when the file is closed, as NFS may.
enum class Out { captured, full, closed, broken_pipe, lost_on_close };

struct Result {
	int status = -1;
	std::string out;
	std::string err;
};

std::runtime_error system_error(const std::string& what)
{
	return std::runtime_error(what + ": " + std::strerror(errno));
}

void check(bool ok, const char* what)
{
	if (!ok)
		throw system_error(what);
}

void write_all(int fd, const std::string& bytes)
{
	for (std::size_t done = 0; done < bytes.size();) {
		const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		check(n >= 0, "write");
		done += static_cast<std::size_t>(n);
	}
}

// Everything readable from fd until end of file, or until nothing is left
// for a descriptor that never ends (a terminal, opened non-blocking).
std::string drain(int fd)
{
	std::string text;
	std::array<char, 4096> buf{};
	for (ssize_t n = 0; (n = read(fd, buf.data(), buf.size())) != 0;) {
		if (n < 0 && errno == EAGAIN)
			break;
		check(n >= 0, "read");
		text.append(buf.data(), static_cast<std::size_t>(n));
	}
	return text;
}

// A file in memory holding the bytes, its offset at the start.
int memfd_with(const std::string& bytes)
{
	const int fd = memfd_create("prime-e2e", MFD_CLOEXEC);
	check(fd >= 0, "memfd_create");
	write_all(fd, bytes);
	check(lseek(fd, 0, SEEK_SET) == 0, "lseek");
	return fd;
}

std::string contents(int fd)
{
	check(lseek(fd, 0, SEEK_SET) == 0, "lseek");
	std::string text = drain(fd);
	close(fd);
	return text;
}

#ifdef PRIME_FAULT_FS
// A file system of two files, mounted by the test itself with FUSE, for what
// no local file system does on demand: "unseekable" holds the bytes it is
// given and refuses to seek, as some FUSE and character-device files do;
// "lost_on_close" takes every write and fails when it is closed, as NFS does
// when the server or a quota loses the data.
class FaultFs {
public:
	FaultFs() : dir(make_dir())
	{
		if (dir.empty()) {
			why = std::string("mkdtemp: ") + std::strerror(errno);
			return;
		}
		std::array<char*, 1> argv{program_name.data()};
		fuse_args args = FUSE_ARGS_INIT(1, argv.data());
		fs = fuse_new(&args, &operations, sizeof operations, this);
		fuse_opt_free_args(&args);
		if (fs == nullptr || fuse_mount(fs, dir.c_str()) != 0) {
			why = "FUSE cannot mount a file system here (is /dev/fuse there, and for a "
			      "user other than root, fusermount3?)";
			return;
		}
		mounted = true;
		loop = std::thread([this] { (void)fuse_loop(fs); });
	}
	~FaultFs()
	{
		// The loop is told to stop before the unmount closes its
		// descriptor, so that it reads no other file that takes the number;
		// the unmount then wakes it.
		if (mounted) {
			fuse_exit(fs);
			fuse_unmount(fs);
			loop.join();
		}
		if (fs != nullptr)
			fuse_destroy(fs);
		if (!dir.empty())
			(void)rmdir(dir.c_str());
	}
	FaultFs(const FaultFs&) = delete;
	FaultFs& operator=(const FaultFs&) = delete;

	// Empty when the file system is there, else why it is not.
	[[nodiscard]] const std::string& unavailable() const { return why; }
	[[nodiscard]] std::string path(const char* name) const { return dir + "/" + name; }
	void hold(const std::string& bytes)
	{
		const std::lock_guard lock(mutex);
		held = bytes;
	}

private:
	static std::string make_dir()
	{
		std::array<char, 32> name{"/tmp/prime-e2e-fs-XXXXXX"};
		return mkdtemp(name.data()) != nullptr ? name.data() : "";
	}
	static FaultFs& self() { return *static_cast<FaultFs*>(fuse_get_context()->private_data); }
	static bool is(const char* path, const char* name)
	{
		return path[0] == '/' && std::strcmp(path + 1, name) == 0;
	}

	static int getattr(const char* path, struct stat* st, fuse_file_info* /*file*/)
	{
		*st = {};
		if (std::strcmp(path, "/") == 0) {
			st->st_mode = S_IFDIR | 0755;
			st->st_nlink = 2;
		} else if (is(path, "unseekable") || is(path, "lost_on_close")) {
			st->st_mode = S_IFREG | 0666;
			st->st_nlink = 1;
		} else
			return -ENOENT;
		return 0;
	}
	static int open(const char* path, fuse_file_info* file)
	{
		if (!is(path, "unseekable") && !is(path, "lost_on_close"))
			return -ENOENT;
		// Every read and write goes to the calls below, not to a cache.
		file->direct_io = 1;
		file->nonseekable = is(path, "unseekable") ? 1 : 0;
		return 0;
	}
	// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): libfuse's signature
	static int read(const char* path, char* buf, size_t size, off_t at,
			fuse_file_info* /*file*/)
	{
		if (!is(path, "unseekable"))
			return -EBADF;
		FaultFs& fs = self();
		const std::lock_guard lock(fs.mutex);
		const auto from = std::min(fs.held.size(), static_cast<std::size_t>(at));
		const std::size_t n = std::min(size, fs.held.size() - from);
		fs.held.copy(buf, n, from);
		return static_cast<int>(n);
	}
	static int write(const char* path, const char* /*buf*/, size_t size, off_t /*at*/,
			 fuse_file_info* /*file*/)
	{
		return is(path, "lost_on_close") ? static_cast<int>(size) : -EBADF;
	}
	static int flush(const char* path, fuse_file_info* /*file*/)
	{
		return is(path, "lost_on_close") ? -EIO : 0;
	}
	static constexpr fuse_operations operations = [] {
		fuse_operations ops{};
		ops.getattr = getattr;
		ops.open = open;
		ops.read = read;
		ops.write = write;
		ops.flush = flush;
		return ops;
	}();

	std::string program_name = "e2e_test";
	std::string dir;
	fuse* fs = nullptr;
	bool mounted = false;
	std::string why;
	std::thread loop;
	std::mutex mutex;
	std::string held;
};
#else
// Built without libfuse3: the rows that need the file system skip.
class FaultFs {
public:
	[[nodiscard]] const std::string& unavailable() const { return why; }
	[[nodiscard]] static std::string path(const char* /*name*/) { return ""; }
	void hold(const std::string& /*bytes*/) {}

private:
	std::string why = "built without libfuse3 (apt-get install libfuse3-dev)";
};
#endif

// Mounted once, in main, for the whole run.
FaultFs* fault_fs = nullptr;

// A Unix socket pair of the given type, holding the messages (each ended
// by '|') sent before the program starts, the writing end then closed.
int socket_with_messages(int type, const std::string& messages)
{
	std::array<int, 2> ends{};
	check(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends.data()) == 0, "socketpair");
	for (std::size_t at = 0; at < messages.size();) {
		std::size_t end = messages.find('|', at);
		if (end == std::string::npos)
			end = messages.size();
		const std::string message = messages.substr(at, end - at);
		check(send(ends[1], message.data(), message.size(), 0) ==
			      static_cast<ssize_t>(message.size()),
		      "send");
		at = end + 1;
	}
	close(ends[1]);
	return ends[0];
}

// Standard input for one or more runs, holding the given bytes, and what a
// reader that comes after them still gets from it.  Pipes and sockets are
// filled from a thread, so that an input larger than their buffer cannot
// stall the test.
class Input {
public:
	Input(In of, const std::string& bytes) : kind(of)
	{
		switch (kind) {
		case In::file: fd = memfd_with(bytes); break;
		case In::pipe: {
			std::array<int, 2> ends{};
			check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2");
			fd = ends[0];
			feed(ends[1], bytes, false);
			break;
		}
		case In::socket: {
			std::array<int, 2> ends{};
			check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0,
			      "socketpair");
			fd = ends[0];
			feed(ends[1], bytes, true);
			break;
		}
		case In::terminal: open_terminal(bytes, true); break;
		case In::raw_terminal: open_terminal(bytes, false); break;
		case In::seqpacket: fd = socket_with_messages(SOCK_SEQPACKET, bytes); break;
		case In::datagram: fd = socket_with_messages(SOCK_DGRAM, bytes); break;
		case In::unseekable:
			fault_fs->hold(bytes);
			fd = open(fault_fs->path("unseekable").c_str(), O_RDONLY | O_CLOEXEC);
			check(fd >= 0, "open the unseekable file");
			break;
		case In::stalled_pipe: {
			std::array<int, 2> ends{};
			check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2");
			fd = ends[0];
			held_open = ends[1];
			write_all(held_open, bytes);
			check(fcntl(fd, F_SETFL, O_NONBLOCK) == 0, "fcntl");
			break;
		}
		case In::closed:
		case In::directory:
		case In::write_only: break;
		}
	}
	~Input()
	{
		if (writer.joinable()) {
			if (fd >= 0)
				close(fd); // a writer still blocked gets EPIPE and stops
			fd = -1;
			writer.join();
		}
		if (fd >= 0)
			close(fd);
		if (master >= 0)
			close(master);
		if (held_open >= 0)
			close(held_open);
	}
	Input(const Input&) = delete;
	Input& operator=(const Input&) = delete;

	void redirect(posix_spawn_file_actions_t* actions) const
	{
		if (kind == In::closed)
			posix_spawn_file_actions_addclose(actions, 0);
		else if (kind == In::directory)
			posix_spawn_file_actions_addopen(actions, 0, "/", O_RDONLY | O_DIRECTORY,
							 0);
		else if (kind == In::write_only)
			posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_WRONLY, 0);
		else
			posix_spawn_file_actions_adddup2(actions, fd, 0);
	}

	// What the next reader of the same open file gets.  A terminal never
	// ends and a datagram socket whose writer has gone does not either: what
	// is there to read, without waiting, is the rest.
	std::string rest()
	{
		if (kind == In::terminal || kind == In::raw_terminal || kind == In::datagram)
			check(fcntl(fd, F_SETFL, O_NONBLOCK) == 0, "fcntl");
		std::string text = drain(fd);
		if (writer.joinable())
			writer.join();
		if (!failure.empty())
			throw std::runtime_error(failure);
		return text;
	}

private:
	void feed(int end, const std::string& bytes, bool socket)
	{
		writer = std::thread([this, end, bytes, socket] {
			try {
				write_all(end, bytes);
			} catch (const std::exception& e) {
				failure = e.what();
			}
			if (socket)
				shutdown(end, SHUT_WR);
			close(end);
		});
	}

	// A pseudo-terminal, in canonical mode as a shell's terminal is or in raw
	// mode, with the bytes typed ahead: all of them are waiting before the
	// program starts.
	void open_terminal(const std::string& bytes, bool canonical)
	{
		master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		check(master >= 0, "posix_openpt");
		check(grantpt(master) == 0 && unlockpt(master) == 0, "unlockpt");
		const char* name = ptsname(master);
		check(name != nullptr, "ptsname");
		fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
		check(fd >= 0, name);
		termios mode{};
		check(tcgetattr(fd, &mode) == 0, "tcgetattr");
		mode.c_lflag &= ~static_cast<tcflag_t>(canonical ? ECHO : ECHO | ICANON);
		mode.c_cc[VMIN] = 1;
		mode.c_cc[VTIME] = 0;
		check(tcsetattr(fd, TCSANOW, &mode) == 0, "tcsetattr");
		write_all(master, bytes);
		// The line discipline takes typed bytes in the background; wait
		// until all of them can be read.
		for (int waited = 0, queued = 0;
		     ioctl(fd, FIONREAD, &queued) == 0 && std::cmp_less(queued, bytes.size());
		     ++waited) {
			if (waited == 1000)
				throw std::runtime_error("terminal input never arrived");
			usleep(1000);
		}
	}

	In kind;
	int fd = -1;
	int master = -1;
	int held_open = -1;
	std::thread writer;
	std::string failure;
};

// How a run is started, beyond its standard input.
struct Options {
	Out out = Out::captured;
	std::vector<std::string> args{};
	bool sigpipe_ignored = false;
	int err = -1; // standard error, when not captured in a file
};

// What run says of a program still running at its deadline: no exit
// status is negative.
constexpr int timed_out = -2;
constexpr int run_deadline_ms = 30000;

Result run(const Input& in, const Options& options = {})
{
	const Out out = options.out;
	const int out_fd = memfd_with("");
	const int err_fd = options.err >= 0 ? options.err : memfd_with("");
	std::array<int, 2> broken{-1, -1};

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	in.redirect(&actions);
	switch (out) {
	case Out::captured: posix_spawn_file_actions_adddup2(&actions, out_fd, 1); break;
	case Out::full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
		break;
	case Out::closed: posix_spawn_file_actions_addclose(&actions, 1); break;
	case Out::broken_pipe:
		check(pipe2(broken.data(), O_CLOEXEC) == 0, "pipe2");
		close(broken[0]); // the reader has gone away
		posix_spawn_file_actions_adddup2(&actions, broken[1], 1);
		break;
	case Out::lost_on_close:
		posix_spawn_file_actions_addopen(
			&actions, 1, fault_fs->path("lost_on_close").c_str(), O_WRONLY, 0);
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, err_fd, 2);

	// The test itself ignores SIGPIPE; the program gets the default that a
	// shell gives it, unless the row asks for it ignored.
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	sigset_t defaults;
	sigemptyset(&defaults);
	if (!options.sigpipe_ignored)
		sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attr, &defaults);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

	std::vector<std::string> words = command;
	words.insert(words.end(), options.args.begin(), options.args.end());
	std::vector<char*> argv;
	argv.reserve(words.size() + 1);
	for (auto& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);

	pid_t pid = 0;
	const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (broken[1] >= 0)
		close(broken[1]);
	if (spawned != 0)
		throw std::runtime_error(std::string("posix_spawn ") + argv[0] + ": " +
					 std::strerror(spawned));

	// A run that waits for input that never comes fails its row, rather
	// than the whole test, at the deadline.
	const int waiting = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
	check(waiting >= 0, "pidfd_open");
	pollfd exited{.fd = waiting, .events = POLLIN, .revents = 0};
	const bool in_time = poll(&exited, 1, run_deadline_ms) == 1;
	close(waiting);
	if (!in_time)
		(void)kill(pid, SIGKILL);
	int wstatus = 0;
	while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
	}
	Result result;
	result.status = !in_time             ? timed_out
			: WIFEXITED(wstatus) ? WEXITSTATUS(wstatus)
					     : 128 + WTERMSIG(wstatus);
	result.out = contents(out_fd);
	if (options.err < 0)
		result.err = contents(err_fd);
	return result;
}

Result run(In kind, const std::string& bytes)
{
	const Input in(kind, bytes);
	return run(in);
}

// The answers: each row is the exact bytes on standard input and the exact
// line the program must write.  Where a likely misreading would give the
// same answer, a twin row follows whose answer it would change.
struct Answer {
	// cppcheck-suppress unusedStructMember ; read by row_name through gtest
	const char* name;
	std::string input;
	const char* output;
};

// Rows print as their bytes, escaped, when they fail.
std::string escaped(const std::string& bytes)
{
	std::string text = "\"";
	for (const char c : bytes) {
		const auto byte = static_cast<unsigned char>(c);
		if (c == '\n')
			text += "\\n";
		else if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
			std::array<char, 8> hex{};
			(void)std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
			text += hex.data();
		} else
			text += c;
	}
	return text.size() > 60 ? text.substr(0, 60) + "...\"" : text + "\"";
}

void PrintTo(const Answer& row, std::ostream* os)
{
	*os << escaped(row.input) << " -> " << escaped(row.output);
}

const char* const yes = "yes\n";
const char* const no = "no\n";

std::vector<Answer> answers()
{
	return {
		// 3 or less: no division, "yes" whatever the sign.
		{"two", "2\n", yes},
		{"three", "3\n", yes},
		{"one", "1\n", yes},
		{"zero", "0\n", yes},
		{"minus_one", "-1\n", yes},
		{"negative_even", "-4\n", yes},
		{"lowest", "-2147483648\n", yes},
		// The smallest values that are tried.
		{"four", "4\n", no},
		{"five", "5\n", yes},
		{"six", "6\n", no},
		// Squares of primes: the divisor is the limit itself.
		{"square_of_3", "9\n", no},
		{"square_of_5", "25\n", no},
		{"square_of_7", "49\n", no},
		{"square_of_11", "121\n", no},
		{"largest_square_of_prime", "2147117569\n", no},
		{"prime_below_square", "2147117563\n", yes},
		// The top of the range.
		{"highest", "2147483647\n", yes},
		{"below_highest", "2147483646\n", no},
		// Out of range: the nearest end, "yes" at either end.  That answer
		// cannot tell a clamp from a value left at 0, nor from most
		// misreadings (99999999999 wraps in 32 bits to a prime), so these
		// rows show only that a long number is answered at all.  The four
		// that would wrap to 4, in 32 or 64 bits, are what proves that
		// nothing wraps.
		{"just_too_large", "2147483648\n", yes},
		{"just_too_small", "-2147483649\n", yes},
		{"eleven_digits", "99999999999\n", yes},
		{"eleven_digits_negative", "-99999999999\n", yes},
		{"past_2_63", "9223372036854775808\n", yes},
		{"past_2_63_negative", "-9223372036854775809\n", yes},
		{"forty_digits", std::string(40, '9') + "\n", yes},
		{"wraps_to_four_in_32_bits", "4294967300\n", yes},
		{"wraps_to_four_in_32_bits_negative", "-4294967292\n", yes},
		{"wraps_to_four_in_64_bits", "18446744073709551620\n", yes},
		{"wraps_to_four_in_64_bits_negative", "-18446744073709551612\n", yes},
		// Leading zeros do not make a number large.
		{"leading_zeros_prime", std::string(40, '0') + "17\n", yes},
		{"leading_zeros_composite", std::string(40, '0') + "25\n", no},
		{"plus_sign", "+25\n", no},
		{"minus_zero", "-0\n", yes},
		// Nothing that starts an integer: the value is 0.
		{"letters", "abc\n", yes},
		{"letters_before_digits", "x4\n", yes},
		{"lone_minus", "-\n", yes},
		{"lone_plus", "+\n", yes},
		{"sign_then_letter", "-x4\n", yes},
		{"two_signs", "+-4\n", yes},
		{"sign_then_space", "- 4\n", yes},
		{"control_byte_first",
		 "\x01"
		 "4\n",
		 yes},
		{"nul_byte_first",
		 std::string("\0"
			     "4\n",
			     3),
		 yes},
		{"high_byte_first",
		 "\xa0"
		 "4\n",
		 yes},
		{"byte_order_mark_first",
		 "\xef\xbb\xbf"
		 "4\n",
		 yes},
		{"no_break_space_first",
		 "\xc2\xa0"
		 "4\n",
		 yes},
		// Only the integer part counts.
		{"trailing_letters", "12abc\n", no},
		{"decimal_point", "7.9\n", yes},
		{"decimal_point_composite", "9.7\n", no},
		{"exponent", "1e3\n", yes},
		{"hex_prefix", "0x11\n", yes},
		{"hex_prefix_composite", "0x10\n", yes},
		{"no_newline", "4", no},
		{"crlf", "4\r\n", no},
		// Every kind of leading white space is skipped.
		{"space", " 4\n", no},
		{"tab", "\t4\n", no},
		{"line_feed", "\n4\n", no},
		{"vertical_tab", "\v4\n", no},
		{"form_feed", "\f4\n", no},
		{"carriage_return", "\r4\n", no},
		{"blank_lines_sign_then_second", "\n\n  \n   +17\n4\n", yes},
		{"megabyte_of_blanks", std::string(1 << 20, ' ') + "4\n", no},
		// A second integer is never read.
		{"second_integer_composite", "5 4\n", yes},
		{"second_integer_prime", "4 5\n", no},
		// Empty or blank input is the end of input, not a failed read: the
		// value stays 0.
		{"empty", "", yes},
		{"blank", " \t\n\r\v\f\n", yes},
	};
}

// Every answer row is read from a file and from a pipe, the two ways that
// read differently: through a buffer, and a byte at a time.
class Answers : public testing::TestWithParam<std::tuple<In, Answer>> {};

TEST_P(Answers, ExactLineEmptyErrorStatusZero)
{
	const auto& [kind, row] = GetParam();
	const Result r = run(kind, row.input);
	EXPECT_EQ(r.out, row.output);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

std::string kind_name(In kind)
{
	switch (kind) {
	case In::file: return "file";
	case In::pipe: return "pipe";
	case In::socket: return "socket";
	case In::terminal: return "terminal";
	case In::closed: return "closed";
	case In::directory: return "directory";
	case In::write_only: return "write_only";
	case In::stalled_pipe: return "stalled_pipe";
	case In::seqpacket: return "seqpacket";
	case In::datagram: return "datagram";
	case In::raw_terminal: return "raw_terminal";
	case In::unseekable: return "unseekable";
	}
	return "unknown";
}

std::string row_name(const testing::TestParamInfo<std::tuple<In, Answer>>& row)
{
	return kind_name(std::get<0>(row.param)) + "_" + std::get<1>(row.param).name;
}

INSTANTIATE_TEST_SUITE_P(Table, Answers,
			 testing::Combine(testing::Values(In::file, In::pipe),
					  testing::ValuesIn(answers())),
			 row_name);

// Some machines have no pseudo-terminals or no /dev/full: a row that needs
// one is skipped there, with the reason, rather than failed.
std::string no_terminal()
{
	const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return std::string("no pseudo-terminal: ") + std::strerror(errno);
	close(fd);
	return "";
}

std::string no_full_device()
{
	if (access("/dev/full", W_OK) != 0)
		return std::string("/dev/full: ") + std::strerror(errno);
	return "";
}

// What a reader that comes next on the same standard input gets, by kind of
// input.  What can seek (a file) is left right after the last digit: the
// program sets it back once it has read the number.  A canonical terminal
// hands over one typed line at a time: the rest of the line goes with the
// number, the next lines stay.  A datagram socket hands over one message at
// a time: the rest of that message goes with the number, and a number that
// the message does not end goes on in the next one, as in a stream.
// Everything else (a pipe, a stream socket, a raw terminal, a file that
// cannot seek) is read a byte at a time and loses only the character that
// ended the number.
struct Leftover {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	In kind;
	std::string input;
	const char* output;
	const char* rest;
};

void PrintTo(const Leftover& row, std::ostream* os)
{
	*os << kind_name(row.kind) << " " << escaped(row.input) << " -> " << escaped(row.output)
	    << ", rest " << escaped(row.rest);
}

// Rows that need what a machine may lack skip there, and say why.
std::string cannot_make(In kind)
{
	if (kind == In::terminal || kind == In::raw_terminal)
		return no_terminal();
	if (kind == In::unseekable)
		return fault_fs->unavailable();
	return "";
}

class Rest : public testing::TestWithParam<Leftover> {};

TEST_P(Rest, NextReaderGetsExactlyThis)
{
	const Leftover& row = GetParam();
	if (const std::string why = cannot_make(row.kind); !why.empty())
		GTEST_SKIP() << why;
	Input in(row.kind, row.input);
	const Result r = run(in);
	EXPECT_EQ(r.out, row.output);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(in.rest(), row.rest);
}

INSTANTIATE_TEST_SUITE_P(
	ByKind, Rest,
	testing::Values(
		Leftover{"file_lines", In::file, "7\n8\n9\n", yes, "\n8\n9\n"},
		Leftover{"file_trailing_letters", In::file, "12abc\n", no, "abc\n"},
		Leftover{"file_blanks_sign", In::file, "\n  +17\n4\n", yes, "\n4\n"},
		Leftover{"file_sign_then_letter", In::file, "-x4\n", yes, "x4\n"},
		Leftover{"file_no_newline", In::file, "4", no, ""},
		Leftover{"pipe_lines", In::pipe, "7\n8\n9\n", yes, "8\n9\n"},
		Leftover{"pipe_trailing_letters", In::pipe, "12abc\n", no, "bc\n"},
		Leftover{"pipe_blanks_sign", In::pipe, "\n  +17\n4\n", yes, "4\n"},
		Leftover{"pipe_second_integer", In::pipe, "4 5\n", no, "5\n"},
		Leftover{"pipe_sign_then_letter", In::pipe, "-x4\n", yes, "4\n"},
		Leftover{"pipe_no_newline", In::pipe, "4", no, ""},
		Leftover{"socket_lines", In::socket, "7\n8\n9\n", yes, "8\n9\n"},
		Leftover{"socket_trailing_letters", In::socket, "12abc\n", no, "bc\n"},
		Leftover{"terminal_second_integer", In::terminal, "7 8\n9\n", yes, "9\n"},
		Leftover{"terminal_trailing_letters", In::terminal, "12abc\n4\n", no, "4\n"},
		Leftover{"raw_terminal_lines", In::raw_terminal, "7\n8\n", yes, "8\n"},
		Leftover{"raw_terminal_second_integer", In::raw_terminal, "21 8\n", no, "8\n"},
		Leftover{"seqpacket_one_message", In::seqpacket, "21\n|", no, ""},
		Leftover{"seqpacket_later_messages_stay", In::seqpacket, "12abc\n|4\n|", no, "4\n"},
		Leftover{"datagram_rest_of_message_dropped", In::datagram, "17\n3\n|4\n|", yes,
			 "4\n"},
		Leftover{"datagram_number_goes_on", In::datagram, "2|1\n|8\n|", no, "8\n"},
		Leftover{"unseekable_lines", In::unseekable, "21\n8\n9\n", no, "8\n9\n"},
		Leftover{"unseekable_no_newline", In::unseekable, "4", no, ""}),
	[](const testing::TestParamInfo<Leftover>& row) { return row.param.name; });

// A file shared with the next reader is set back as soon as the number is
// read, not at exit: a run killed while its answer is being written (here
// by SIGPIPE, as a reader gone away sends it) leaves the rest all the same.
TEST(Rest, KilledWhileWritingLeavesTheFileAfterTheNumber)
{
	Input in(In::file, "7\n8\n");
	const Result r = run(in, {.out = Out::broken_pipe});
	EXPECT_EQ(r.status, 128 + SIGPIPE);
	EXPECT_EQ(in.rest(), "\n8\n");
}

// The way a script meets it: one value per run, runs sharing one pipe.
TEST(Rest, RunsSharingAPipeTakeOneValueEach)
{
	Input in(In::pipe, "7\n8\n9\n");
	std::string said;
	for (int i = 0; i < 3; ++i)
		said += run(in).out;
	EXPECT_EQ(said, "yes\nno\nno\n");
	EXPECT_EQ(in.rest(), "");
}

// Arguments change nothing.
TEST(Surroundings, ArgumentsAreIgnored)
{
	for (const auto& [input, output] : {std::pair{"9\n", no}, std::pair{"7\n", yes}}) {
		const Input in(In::file, input);
		const Result r = run(in, {.args = {"4", "--help", "-", "7"}});
		EXPECT_EQ(r.out, output) << "input " << input;
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

std::string diagnostic(const char* what, int error)
{
	return std::string("prime-number-solution: ") + what + " error: " + std::strerror(error) +
	       "\n";
}

// A standard input that cannot be read gives no answer: one line on
// standard error and status 1.  A pipe that has nothing yet, even after a
// number's digits, is such a failure too, since more digits could come.
// The end of input, before or after a number, is none: those rows are in the
// tables above and below.
struct Unreadable {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	In kind;
	std::string input;
	int error;
	int windows_error; // what the program says of the same failure under wine
};

void PrintTo(const Unreadable& row, std::ostream* os)
{
	*os << kind_name(row.kind) << " " << escaped(row.input) << " -> "
	    << std::strerror(row.error);
}

class ReadFailure : public testing::TestWithParam<Unreadable> {};

TEST_P(ReadFailure, NoAnswerOneLineStatusOne)
{
	const Unreadable& row = GetParam();
	const Input in(row.kind, row.input);
	const Result r = run(in);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, diagnostic("read", windows_program ? row.windows_error : row.error));
	EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
	ByKind, ReadFailure,
	testing::Values(Unreadable{"closed", In::closed, "", EBADF, EINVAL},
			Unreadable{"directory", In::directory, "", EISDIR, EINVAL},
			Unreadable{"write_only", In::write_only, "", EBADF, EBADF},
			Unreadable{"stalled_pipe_empty", In::stalled_pipe, "", EAGAIN, EAGAIN},
			Unreadable{"stalled_pipe_after_digits", In::stalled_pipe, "12", EAGAIN,
				   EAGAIN}),
	[](const testing::TestParamInfo<Unreadable>& row) { return row.param.name; });

// A lost answer is reported, never passed off as success.
TEST(WriteFailure, FullDevice)
{
	if (const std::string why = no_full_device(); !why.empty())
		GTEST_SKIP() << why;
	const Input in(In::file, "4\n");
	const Result r = run(in, {.out = Out::full});
	EXPECT_EQ(r.err, diagnostic("write", ENOSPC));
	EXPECT_EQ(r.status, 1);
}

TEST(WriteFailure, ClosedOutput)
{
	const Input in(In::file, "4\n");
	const Result r = run(in, {.out = Out::closed});
	EXPECT_EQ(r.err, diagnostic("write", EBADF));
	EXPECT_EQ(r.status, 1);
}

// A file system that reports a lost write only when the file is closed:
// the answer is lost, and the program says so.
TEST(WriteFailure, LostWhenClosed)
{
	if (const std::string& why = fault_fs->unavailable(); !why.empty())
		GTEST_SKIP() << why;
	const Input in(In::file, "21\n");
	const Result r = run(in, {.out = Out::lost_on_close});
	EXPECT_EQ(r.err, diagnostic("write", EIO));
	EXPECT_EQ(r.status, 1);
}

// A reader gone away ends the program as it ends any filter, by SIGPIPE;
// with the signal ignored the lost answer is a write error like the others.
// Windows has no SIGPIPE, and its C runtime reports the broken pipe as
// EINVAL.
TEST(WriteFailure, ReaderGoneAway)
{
	const Input in(In::file, "4\n");
	const Result ignored = run(in, {.out = Out::broken_pipe, .sigpipe_ignored = true});
	EXPECT_EQ(ignored.err, diagnostic("write", windows_program ? EINVAL : EPIPE));
	EXPECT_EQ(ignored.status, 1);
}

TEST(WriteFailure, ReaderGoneAwayEndsBySignal)
{
	const Input in(In::file, "4\n");
	const Result killed = run(in, {.out = Out::broken_pipe});
	EXPECT_EQ(killed.status, 128 + SIGPIPE);
	EXPECT_EQ(killed.err, "");
}

// Runs in parallel that share standard error, as under xargs -P, must not
// cut into each other's lines: each diagnostic is a single write.  A
// sequenced-packet socket keeps every write as one record, so the records
// show how the line was written.
TEST(Diagnostics, OneWritePerLine)
{
	for (const auto& [kind, error] : {std::pair{In::closed, windows_program ? EINVAL : EBADF},
					  std::pair{In::file, EBADF}}) {
		std::array<int, 2> ends{};
		check(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) == 0,
		      "socketpair");
		const Input in(kind, "4\n");
		const Options options{.out = kind == In::closed ? Out::captured : Out::closed,
				      .err = ends[1]};
		const Result r = run(in, options);
		close(ends[1]);
		std::vector<std::string> records;
		std::array<char, 512> buf{};
		for (ssize_t n = 0; (n = recv(ends[0], buf.data(), buf.size(), 0)) > 0;)
			records.emplace_back(buf.data(), static_cast<std::size_t>(n));
		close(ends[0]);
		EXPECT_EQ(records, std::vector<std::string>{diagnostic(
					   kind == In::closed ? "read" : "write", error)});
		EXPECT_EQ(r.status, 1);
	}
}

} // namespace

// e2e_test [gtest options] [--windows] [LAUNCHER...] BINARY
int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	command.assign(argv + 1, argv + argc);
	if (!command.empty() && command.front() == "--windows") {
		windows_program = true;
		command.erase(command.begin());
	}
	if (command.empty()) {
		std::cerr << "usage: " << argv[0]
			  << " [gtest options] [--windows] [LAUNCHER...] BINARY\n";
		return 2;
	}
	if (access(command.back().c_str(), X_OK) != 0) {
		std::cerr << command.back() << ": " << std::strerror(errno) << '\n';
		return 2;
	}
	// CI may start us with no standard streams; keep descriptors 0-2 taken
	// so that the files made for the child never land on them.
	for (int fd = 0; fd <= 2; ++fd)
		if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) {
			std::cerr << "/dev/null: " << std::strerror(errno) << '\n';
			return 2;
		}
	// A writer thread whose reader has gone must get EPIPE, not end the test.
	(void)std::signal(SIGPIPE, SIG_IGN);
	FaultFs fs;
	// cppcheck-suppress danglingLifetime ; the tests all run before it goes
	fault_fs = &fs;
	return RUN_ALL_TESTS();
}
