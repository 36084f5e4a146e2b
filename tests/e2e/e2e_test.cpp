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

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/if_tun.h>
#include <linux/net.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
	// A stream socket whose writer writes it in parts, each ended by a '|'
	// that is not written, the program given time to wait for each.
	socket_in_parts,
	terminal,
	closed,
	directory,
	write_only,
	// A non-blocking pipe whose writer stays open: once its bytes are read,
	// a read finds nothing yet rather than the end.
	stalled_pipe,
	// A pipe whose bytes are all in it, and its writer gone, before the
	// program starts: it need not wait for them.  And one written once the
	// program waits for it.
	filled_pipe,
	late_pipe,
	// Sockets that keep each write as one message.  Their rows' bytes are
	// the messages, each ended by a '|' that is not sent.  The writer of a
	// sequenced-packet socket has closed it before the program starts, but
	// for seqpacket_writer_open, where it is still there.
	seqpacket,
	seqpacket_writer_open,
	datagram,
	// A sequenced-packet socket whose writer has shut it for writing and
	// is still there.
	seqpacket_shut,
	// A datagram socket read without blocking, with nothing queued.
	datagram_nonblocking,
	// A datagram socket and a UDP one, each shut for reading once its
	// messages are queued: an empty read is then an empty message or the end.
	datagram_shut_for_reading,
	udp_shut_for_reading,
	// A sequenced-packet socket whose writer queued more messages than a
	// socket's default buffer holds, then closed it (root alone can raise
	// the buffer past its maximum).
	seqpacket_deep,
	// The write end of a pipe as standard input, its read end held by the
	// test, as `<&1` gives it inside a pipeline.
	pipe_write_end,
	// A packet pipe whose writer writes the row's packets again and again,
	// while the program reads, until the rest is asked for.
	packet_pipe_flooded,
	// A canonical pseudo-terminal where ';' ends a line too (VEOL), and so
	// does '#' (VEOL2).
	terminal_line_ends_set,
	// A datagram socket with a peek offset of 100 set, as a reader that
	// peeks at its messages in turn sets it.
	datagram_peek_offset,
	// A datagram socket whose peek offset is set at 0, as a reader that
	// peeks at its messages in turn sets it before its first peek.
	datagram_peek_offset_zero,
	// UDP on the loopback: a socket bound there, the messages sent to it.
	udp,
	// A UDP socket connected to a port of the loopback where nobody listens,
	// after a datagram it sent there was refused: the refusal waits on it.
	udp_refused,
	// A sequenced-packet socket whose messages are sent once the program
	// waits for them, its writer closing it then.
	seqpacket_late,
	// Pipes whose writer makes each write a packet (O_DIRECT): set on both
	// ends, set by the writer alone, or both and written once the program
	// waits for it.  Each packet is ended by a '|' that is not written.
	packet_pipe,
	packet_writer,
	packet_pipe_late,
	// A pseudo-terminal in non-canonical mode, as an editor or a full-screen
	// program leaves it: a read takes whatever has been typed.
	raw_terminal,
	// A pseudo-terminal's master, the bytes written by a program on its
	// terminal.
	terminal_master,
	// Canonical pseudo-terminals whose one read hands over more than a
	// line: one with EXTPROC set, as a line discipline that edits lines
	// elsewhere (telnet's linemode) sets it; one whose lines were typed
	// ahead in raw mode, then set canonical.
	terminal_extproc,
	terminal_typed_while_raw,
	// A tap network device, in a network namespace of the test's own, its
	// frames sent to it on a packet socket; each frame is ended by a '|'.
	tap,
	// A netlink socket of the users' own protocol, its messages sent to it
	// from another: a message there may be longer than UDP's longest.
	netlink,
	// A FIFO whose times lie past January 2038, which a 32-bit time_t
	// cannot hold.
	dated_fifo,
	// A FIFO opened for reading and writing, as `exec 3<>fifo` holds one
	// open: it never ends.  And one opened for writing alone, its reader
	// held by the test.
	fifo_both_ways,
	fifo_write_only,
	// A FIFO that the program alone holds open both ways, as `prog <>fifo`
	// opens it, written once the program waits for it; the test holds it
	// open for reading alone.
	fifo_run_opens_both_ways,
	// A file whose times lie past January 2038.
	dated_file,
	// A file read from an offset past 4 GiB, which a 32-bit off_t cannot
	// hold.
	far_file,
	// Files on the test's own file system: one that cannot seek; one that
	// counts the reads that reach it; one whose fstat fails once it is open,
	// as a FUSE getattr can; one whose inode number is past 2^32, as on XFS,
	// NFS or overlayfs.
	unseekable,
	counted,
	unstatable,
	far_inode,
};
// Standard output: captured in a file, or a way that writing it fails.
// lost_on_close and over_quota_on_close are files on the test's own file
// system that take every write and report the loss only when the file is
// closed, as NFS may: with EIO, and with EDQUOT.
enum class Out { captured, full, closed, broken_pipe, lost_on_close, over_quota_on_close };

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
	// Larger than any message a row sends: a read of a message takes it all.
	std::vector<char> buf(std::size_t{1} << 17);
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
// A file system mounted by the test itself with FUSE, for what no local
// file system does on demand.  Each file but lost_on_close holds the bytes
// it is given: "unseekable" refuses to seek, as some FUSE and
// character-device files do; "counted" counts the reads that reach it;
// "unstatable" fails fstat once it is open; "far_inode" has an inode number
// past 2^32.  "lost_on_close" and "over_quota_on_close" take every write
// and fail when they are closed, as NFS does when the server or a quota
// loses the data.  Nothing
// is cached, so that every call reaches the file system.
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
		// The loop's read of /dev/fuse ends when the file system's last
		// mount goes, which any mount namespace made meanwhile holds a
		// copy of: a signal that interrupts the read wakes it instead.
		struct sigaction wake {};
		wake.sa_handler = [](int /*signal*/) {};
		sigemptyset(&wake.sa_mask);
		(void)sigaction(waking_signal, &wake, nullptr);
		loop = std::thread([this] {
			(void)fuse_loop(fs);
			looping = false;
		});
	}
	~FaultFs()
	{
		// The loop is stopped before the unmount closes its descriptor,
		// so that it reads no other file that takes the number.  A
		// signal sent just before the loop reads again would be lost, so
		// it is sent again until the loop has ended.
		if (mounted) {
			fuse_exit(fs);
			while (looping) {
				(void)pthread_kill(loop.native_handle(), waking_signal);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			loop.join();
			fuse_unmount(fs);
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
		reads = 0;
	}
	[[nodiscard]] int reads_so_far() const { return reads; }
	// Unmounts the file system and removes its directory, from a thread
	// that ends the process next.
	void abandon()
	{
		if (mounted) {
			fuse_exit(fs);
			fuse_unmount(fs);
		}
		if (!dir.empty())
			(void)rmdir(dir.c_str());
	}

private:
	struct File {
		const char* name;
		ino_t inode;
		bool seekable;
	};
	static constexpr std::array<File, 6> files{{
		{"unseekable", 2, false},
		{"lost_on_close", 3, true},
		{"counted", 4, true},
		{"unstatable", 5, true},
		{"far_inode", (ino_t{1} << 32) + 6, true},
		{"over_quota_on_close", 7, true},
	}};

	static std::string make_dir()
	{
		std::array<char, 32> name{"/tmp/prime-e2e-fs-XXXXXX"};
		return mkdtemp(name.data()) != nullptr ? name.data() : "";
	}
	static FaultFs& self() { return *static_cast<FaultFs*>(fuse_get_context()->private_data); }
	static const File* find(const char* path)
	{
		for (const File& file : files)
			if (path[0] == '/' && std::strcmp(path + 1, file.name) == 0)
				return &file;
		return nullptr;
	}
	static bool is(const char* path, std::string_view name)
	{
		const File* file = find(path);
		return file != nullptr && file->name == name;
	}
	static bool loses(const char* path)
	{
		return is(path, "lost_on_close") || is(path, "over_quota_on_close");
	}

	static void* init(fuse_conn_info* /*connection*/, fuse_config* config)
	{
		config->use_ino = 1;
		config->attr_timeout = 0;
		config->entry_timeout = 0;
		config->negative_timeout = 0;
		return fuse_get_context()->private_data;
	}
	static int getattr(const char* path, struct stat* st, fuse_file_info* /*file*/)
	{
		*st = {};
		const File* file = find(path);
		if (std::strcmp(path, "/") == 0) {
			st->st_ino = 1;
			st->st_mode = S_IFDIR | 0755;
			st->st_nlink = 2;
			return 0;
		}
		if (file == nullptr)
			return -ENOENT;
		if (is(path, "unstatable") && self().unstatable_open)
			return -EIO;
		st->st_ino = file->inode;
		st->st_mode = S_IFREG | 0666;
		st->st_nlink = 1;
		return 0;
	}
	static int open(const char* path, fuse_file_info* info)
	{
		const File* file = find(path);
		if (file == nullptr)
			return -ENOENT;
		info->direct_io = 1;
		info->nonseekable = file->seekable ? 0 : 1;
		if (is(path, "unstatable"))
			self().unstatable_open = true;
		return 0;
	}
	static int release(const char* path, fuse_file_info* /*file*/)
	{
		if (is(path, "unstatable"))
			self().unstatable_open = false;
		return 0;
	}
	// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): libfuse's signature
	static int read(const char* path, char* buf, size_t size, off_t at,
			fuse_file_info* /*file*/)
	{
		if (find(path) == nullptr || loses(path))
			return -EBADF;
		FaultFs& fs = self();
		const std::lock_guard lock(fs.mutex);
		++fs.reads;
		const auto from = std::min(fs.held.size(), static_cast<std::size_t>(at));
		const std::size_t n = std::min(size, fs.held.size() - from);
		fs.held.copy(buf, n, from);
		return static_cast<int>(n);
	}
	static int write(const char* path, const char* /*buf*/, size_t size, off_t /*at*/,
			 fuse_file_info* /*file*/)
	{
		return loses(path) ? static_cast<int>(size) : -EBADF;
	}
	static int flush(const char* path, fuse_file_info* /*file*/)
	{
		return is(path, "lost_on_close")         ? -EIO
		       : is(path, "over_quota_on_close") ? -EDQUOT
							 : 0;
	}
	static constexpr fuse_operations operations = [] {
		fuse_operations ops{};
		ops.init = init;
		ops.getattr = getattr;
		ops.open = open;
		ops.release = release;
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
	static constexpr int waking_signal = SIGUSR1;
	std::atomic<bool> looping = true;
	std::thread loop;
	std::mutex mutex;
	std::string held;
	std::atomic<int> reads = 0;
	std::atomic<bool> unstatable_open = false;
};
#else
// Built without libfuse3: the rows that need the file system skip.
class FaultFs {
public:
	[[nodiscard]] const std::string& unavailable() const { return why; }
	[[nodiscard]] static std::string path(const char* /*name*/) { return ""; }
	void hold(const std::string& /*bytes*/) {}
	[[nodiscard]] static int reads_so_far() { return 0; }
	void abandon() {}

private:
	std::string why = "built without libfuse3";
};
#endif

// Mounted once, in main, for the whole run.
FaultFs* fault_fs = nullptr;

// The program's run under way, for a signal that ends the test to kill.
std::atomic<pid_t> running = 0;

// Each of the messages, each ended by a '|' that is not part of it.
template <typename Each> void for_each_message(const std::string& messages, Each each)
{
	for (std::size_t at = 0; at < messages.size();) {
		std::size_t end = messages.find('|', at);
		if (end == std::string::npos)
			end = messages.size();
		each(messages.substr(at, end - at));
		at = end + 1;
	}
}

void send_messages(int fd, const std::string& messages)
{
	for_each_message(messages, [fd](const std::string& message) {
		check(send(fd, message.data(), message.size(), 0) ==
			      static_cast<ssize_t>(message.size()),
		      "send");
	});
}

// Well past January 2038, where a 32-bit time_t ends.
constexpr time_t year_2041 = 2240524800;

void date_past_2038(int fd)
{
	const std::array<timespec, 2> times{{{year_2041, 0}, {year_2041, 0}}};
	check(futimens(fd, times.data()) == 0, "futimens");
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
		case In::dated_file:
			fd = memfd_with(bytes);
			date_past_2038(fd);
			break;
		case In::far_file: open_far_file(bytes); break;
		case In::pipe:
		case In::late_pipe: {
			std::array<int, 2> ends{};
			check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2");
			fd = ends[0];
			feed(ends[1], bytes, kind == In::pipe ? Feed::stream : Feed::late_stream);
			break;
		}
		case In::pipe_write_end: {
			std::array<int, 2> ends{};
			check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2");
			fd = ends[1];
			held_open = ends[0];
			break;
		}
		case In::packet_pipe_flooded:
		case In::packet_pipe:
		case In::packet_writer:
		case In::packet_pipe_late: open_packet_pipe(bytes); break;
		case In::dated_fifo: open_dated_fifo(bytes); break;
		case In::fifo_both_ways:
			fd = open(make_fifo().c_str(), O_RDWR | O_CLOEXEC);
			check(fd >= 0, "open the FIFO both ways");
			write_all(fd, bytes);
			break;
		case In::fifo_run_opens_both_ways: {
			const std::string path = make_fifo();
			fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
			check(fd >= 0, "open the FIFO to read");
			writer = std::thread([this, path, bytes] {
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
				// Non-blocking: a test that has gone on must not wait here
				// for a reader.
				const int end =
					open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
				if (end < 0) {
					failure = "open the FIFO to write";
					return;
				}
				if (write(end, bytes.data(), bytes.size()) !=
				    static_cast<ssize_t>(bytes.size()))
					failure = "write the FIFO";
				close(end);
			});
			break;
		}
		case In::fifo_write_only: {
			const std::string path = make_fifo();
			held_open = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
			check(held_open >= 0, "open the FIFO to read");
			fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
			check(fd >= 0, "open the FIFO to write");
			break;
		}
		case In::socket:
		case In::socket_in_parts: {
			std::array<int, 2> ends{};
			check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0,
			      "socketpair");
			fd = ends[0];
			feed(ends[1], bytes,
			     kind == In::socket ? Feed::socket : Feed::socket_in_parts);
			break;
		}
		case In::terminal: open_terminal(bytes, Mode::canonical); break;
		case In::terminal_line_ends_set: open_terminal(bytes, Mode::line_ends_set); break;
		case In::raw_terminal: open_terminal(bytes, Mode::raw); break;
		case In::terminal_extproc: open_terminal(bytes, Mode::extproc); break;
		case In::terminal_typed_while_raw:
			open_terminal(bytes, Mode::raw_then_canonical);
			break;
		case In::terminal_master: open_terminal_master(bytes); break;
		case In::seqpacket:
		case In::seqpacket_writer_open:
		case In::seqpacket_shut:
		case In::seqpacket_deep:
		case In::datagram:
		case In::datagram_nonblocking:
		case In::datagram_shut_for_reading:
		case In::datagram_peek_offset:
		case In::datagram_peek_offset_zero: open_message_socket(bytes); break;
		case In::tap: open_tap(bytes); break;
		case In::netlink: open_netlink(bytes); break;
		case In::udp:
		case In::udp_shut_for_reading: open_udp(bytes); break;
		case In::udp_refused: open_udp_refused(); break;
		case In::seqpacket_late: {
			std::array<int, 2> ends{};
			check(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) ==
				      0,
			      "socketpair");
			fd = ends[0];
			feed(ends[1], bytes, Feed::late_packets);
			break;
		}
		case In::unseekable:
		case In::counted:
		case In::unstatable:
		case In::far_inode:
			fault_fs->hold(bytes);
			fd = open(fault_fs->path(kind_file()).c_str(), O_RDONLY | O_CLOEXEC);
			check(fd >= 0, "open a file of the test's file system");
			break;
		case In::filled_pipe: {
			std::array<int, 2> ends{};
			check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2");
			fd = ends[0];
			write_all(ends[1], bytes);
			close(ends[1]);
			break;
		}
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
		if (pinned)
			(void)sched_setaffinity(0, sizeof unpinned, &unpinned);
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
		if (!fifo_dir.empty()) {
			(void)unlink((fifo_dir + "/fifo").c_str());
			(void)rmdir(fifo_dir.c_str());
		}
		if (network >= 0)
			close(network);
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
		else if (kind == In::fifo_run_opens_both_ways)
			posix_spawn_file_actions_addopen(actions, 0, (fifo_dir + "/fifo").c_str(),
							 O_RDWR, 0);
		else
			posix_spawn_file_actions_adddup2(actions, fd, 0);
	}

	// What the next reader of the same open file gets.  A terminal never
	// ends, a datagram socket whose writer has gone does not either, nor
	// does a socket whose writer is still there, nor a device: what is
	// there to read, without waiting, is the rest.
	std::string rest()
	{
		switch (kind) {
		case In::terminal:
		case In::raw_terminal:
		case In::terminal_master:
		case In::terminal_extproc:
		case In::terminal_typed_while_raw:
		case In::terminal_line_ends_set:
		case In::datagram:
		case In::datagram_shut_for_reading:
		case In::datagram_peek_offset:
		case In::datagram_peek_offset_zero:
		case In::udp:
		case In::udp_shut_for_reading:
		case In::seqpacket_writer_open:
		case In::netlink:
		case In::fifo_both_ways:
		case In::tap: check(fcntl(fd, F_SETFL, O_NONBLOCK) == 0, "fcntl"); break;
		case In::packet_pipe_flooded: stop = true; break;
		default: break;
		}
		std::string text = drain(fd);
		if (writer.joinable())
			writer.join();
		if (!failure.empty())
			throw std::runtime_error(failure);
		return text;
	}

private:
	[[nodiscard]] const char* kind_file() const
	{
		switch (kind) {
		case In::counted: return "counted";
		case In::unstatable: return "unstatable";
		case In::far_inode: return "far_inode";
		default: return "unseekable";
		}
	}

	// A stream's bytes, a socket's then shut for writing, or packets, each
	// written at once, or once the program has had time to wait for them.
	enum class Feed {
		stream,
		late_stream,
		socket,
		socket_in_parts,
		packets,
		late_packets,
		flood
	};
	void feed(int end, const std::string& bytes, Feed how)
	{
		writer = std::thread([this, end, bytes, how] {
			try {
				if (how == Feed::late_stream || how == Feed::late_packets)
					std::this_thread::sleep_for(std::chrono::milliseconds(100));
				// Ahead of the program where the test may set it so: a
				// packet then follows the moment a read makes room for it.
				if (how == Feed::flood) {
					const sched_param first{.sched_priority = 1};
					(void)pthread_setschedparam(pthread_self(), SCHED_FIFO,
								    &first);
				}
				for (bool more = how == Feed::flood; more;)
					for_each_message(bytes, [end, this,
								 &more](const std::string& packet) {
						more = more && !stop &&
						       write(end, packet.data(), packet.size()) ==
							       static_cast<ssize_t>(packet.size());
					});
				if (how == Feed::socket_in_parts)
					for_each_message(bytes, [end](const std::string& part) {
						std::this_thread::sleep_for(
							std::chrono::milliseconds(50));
						write_all(end, part);
					});
				else if (how == Feed::packets || how == Feed::late_packets)
					for_each_message(bytes, [end](const std::string& packet) {
						check(write(end, packet.data(), packet.size()) ==
							      static_cast<ssize_t>(packet.size()),
						      "write");
					});
				else if (how != Feed::flood)
					write_all(end, bytes);
			} catch (const std::exception& e) {
				failure = e.what();
			}
			if (how == Feed::socket || how == Feed::socket_in_parts)
				shutdown(end, SHUT_WR);
			close(end);
		});
	}

	// A FIFO in a directory of its own; its path.
	std::string make_fifo()
	{
		std::array<char, 32> dir{"/tmp/prime-e2e-fifo-XXXXXX"};
		check(mkdtemp(dir.data()) != nullptr, "mkdtemp");
		fifo_dir = dir.data();
		std::string path = fifo_dir + "/fifo";
		check(mkfifo(path.c_str(), 0600) == 0, "mkfifo");
		return path;
	}

	// Its bytes written and its writer closed before it is dated: every
	// write would date it anew.
	void open_dated_fifo(const std::string& bytes)
	{
		const std::string path = make_fifo();
		fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		check(fd >= 0, "open the FIFO to read");
		const int end = open(path.c_str(), O_WRONLY | O_CLOEXEC);
		check(end >= 0, "open the FIFO to write");
		write_all(end, bytes);
		close(end);
		check(fcntl(fd, F_SETFL, 0) == 0, "fcntl");
		date_past_2038(fd);
	}

	// Sparse: the bytes lie past 4 GiB, where the file starts its readers.
	void open_far_file(const std::string& bytes)
	{
		constexpr off_t far = (off_t{1} << 32) + 10;
		fd = memfd_with("");
		check(pwrite(fd, bytes.data(), bytes.size(), far) ==
			      static_cast<ssize_t>(bytes.size()),
		      "pwrite");
		check(lseek(fd, far, SEEK_SET) == far, "lseek");
	}

	// A pipe whose writes are each a packet: made so with both ends, or by
	// the writer alone; written before the run, after it starts, or while
	// it reads.
	void open_packet_pipe(const std::string& bytes)
	{
		if (kind == In::packet_pipe_flooded)
			pin_to_one_cpu();
		std::array<int, 2> ends{};
		const int both = kind == In::packet_writer ? 0 : O_DIRECT;
		check(pipe2(ends.data(), O_CLOEXEC | both) == 0, "pipe2");
		if (kind == In::packet_writer)
			check(fcntl(ends[1], F_SETFL, O_DIRECT) == 0, "fcntl");
		fd = ends[0];
		const Feed how = kind == In::packet_pipe_flooded ? Feed::flood
				 : kind == In::packet_pipe_late  ? Feed::late_packets
								 : Feed::packets;
		feed(ends[1], bytes, how);
	}

	// The program and the writer on one CPU, which the program must yield
	// to the writer whenever a read wakes it.
	void pin_to_one_cpu()
	{
		pinned = sched_getaffinity(0, sizeof unpinned, &unpinned) == 0;
		if (!pinned)
			return;
		cpu_set_t one;
		CPU_ZERO(&one);
		std::size_t cpu = 0;
		while (CPU_ISSET(cpu, &unpinned) == 0)
			++cpu;
		CPU_SET(cpu, &one);
		pinned = sched_setaffinity(0, sizeof one, &one) == 0;
	}

	// A socket pair that keeps messages, the messages queued before the
	// run, and the socket then set as the kind says.
	void open_message_socket(const std::string& bytes)
	{
		std::array<int, 2> ends{};
		const bool datagram = kind == In::datagram || kind == In::datagram_nonblocking ||
				      kind == In::datagram_shut_for_reading ||
				      kind == In::datagram_peek_offset ||
				      kind == In::datagram_peek_offset_zero;
		check(socketpair(AF_UNIX, (datagram ? SOCK_DGRAM : SOCK_SEQPACKET) | SOCK_CLOEXEC,
				 0, ends.data()) == 0,
		      "socketpair");
		fd = ends[0];
		if (kind == In::seqpacket_deep) {
			const int buffer = 1 << 28;
			check(setsockopt(ends[1], SOL_SOCKET, SO_SNDBUFFORCE, &buffer,
					 sizeof buffer) == 0,
			      "setsockopt SO_SNDBUFFORCE");
		}
		send_messages(ends[1], bytes);
		if (kind == In::datagram_shut_for_reading)
			check(shutdown(fd, SHUT_RD) == 0, "shutdown");
		if (kind == In::datagram_nonblocking)
			check(fcntl(fd, F_SETFL, O_NONBLOCK) == 0, "fcntl");
		if (kind == In::datagram_peek_offset || kind == In::datagram_peek_offset_zero) {
			const int offset = kind == In::datagram_peek_offset ? 100 : 0;
			check(setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) == 0,
			      "setsockopt SO_PEEK_OFF");
		}
		if (kind == In::seqpacket_shut)
			check(shutdown(ends[1], SHUT_WR) == 0, "shutdown");
		if (kind == In::seqpacket_writer_open || kind == In::seqpacket_shut)
			held_open = ends[1];
		else
			close(ends[1]);
	}

	// A pseudo-terminal, in canonical mode as a shell's terminal is, or
	// with EXTPROC, or in raw mode, or in raw mode while the bytes are typed
	// and canonical after: the bytes are typed ahead, all of them waiting
	// before the program starts.
	enum class Mode { canonical, line_ends_set, extproc, raw, raw_then_canonical };
	void open_terminal(const std::string& bytes, Mode how)
	{
		open_pair();
		termios mode{};
		check(tcgetattr(fd, &mode) == 0, "tcgetattr");
		mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
		if (how == Mode::raw || how == Mode::raw_then_canonical)
			mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
		if (how == Mode::extproc)
			mode.c_lflag |= EXTPROC;
		if (how == Mode::line_ends_set) {
			mode.c_cc[VEOL] = ';';
			mode.c_cc[VEOL2] = '#';
		}
		mode.c_cc[VMIN] = 1;
		mode.c_cc[VTIME] = 0;
		check(tcsetattr(fd, TCSANOW, &mode) == 0, "tcsetattr");
		write_all(master, bytes);
		// The line discipline holds 4096 bytes; the rest waits for room.  A
		// Ctrl-D typed on a canonical terminal ends its line and is not kept.
		const std::size_t kept =
			bytes.size() - (how == Mode::canonical
						? static_cast<std::size_t>(std::count(
							  bytes.begin(), bytes.end(), '\x04'))
						: 0);
		wait_readable(fd, std::min<std::size_t>(kept, 4096));
		if (how == Mode::raw_then_canonical) {
			mode.c_lflag |= ICANON;
			check(tcsetattr(fd, TCSANOW, &mode) == 0, "tcsetattr");
		}
	}

	// Bound where the kernel chooses, the messages sent there from a
	// socket of the test's.
	void open_netlink(const std::string& messages)
	{
		fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
		check(fd >= 0, "socket AF_NETLINK");
		sockaddr_nl address{};
		address.nl_family = AF_NETLINK;
		socklen_t size = sizeof address;
		check(bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
			      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0,
		      "bind the netlink socket");
		const int sender = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
		check(sender >= 0, "socket AF_NETLINK");
		for_each_message(messages, [sender, &address](const std::string& message) {
			check(sendto(sender, message.data(), message.size(), 0,
				     reinterpret_cast<const sockaddr*>(&address),
				     sizeof address) == static_cast<ssize_t>(message.size()),
			      "sendto");
		});
		close(sender);
	}

	// A tap device, up with no address in a network namespace that a
	// thread of the test enters alone, and its frames sent to it: each is
	// read from the device as the packet socket sent it.  The namespace's
	// descriptor keeps it, and so the device, once the thread has gone.
	void open_tap(const std::string& frames)
	{
		std::thread([this, &frames] {
			try {
				check(unshare(CLONE_NEWNET) == 0, "unshare(CLONE_NEWNET)");
				// No IPv6 of its own, which would send the device frames of its
				// own.
				const int sysctl =
					open("/proc/sys/net/ipv6/conf/default/disable_ipv6",
					     O_WRONLY | O_CLOEXEC);
				if (sysctl >= 0) {
					// A refusal shows all the same: the device's own
					// IPv6 frames are then in the row's rest.
					[[maybe_unused]] const ssize_t written =
						write(sysctl, "1", 1);
					close(sysctl);
				}
				network = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
				check(network >= 0, "open /proc/thread-self/ns/net");
				fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
				check(fd >= 0, "open /dev/net/tun");
				ifreq device{};
				device.ifr_flags = IFF_TAP | IFF_NO_PI;
				std::strncpy(device.ifr_name, "prime0", IFNAMSIZ - 1);
				check(ioctl(fd, TUNSETIFF, &device) == 0, "TUNSETIFF");
				const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
				check(control >= 0, "socket");
				device.ifr_mtu = 9000;
				const bool set = ioctl(control, SIOCSIFMTU, &device) == 0 &&
						 (device.ifr_flags = IFF_UP,
						  ioctl(control, SIOCSIFFLAGS, &device) == 0);
				close(control);
				check(set, "set the tap's MTU and bring it up");
				const int sender = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
				check(sender >= 0, "socket(AF_PACKET)");
				sockaddr_ll to{};
				to.sll_family = AF_PACKET;
				to.sll_ifindex = static_cast<int>(if_nametoindex("prime0"));
				to.sll_halen = ETH_ALEN;
				for_each_message(frames, [sender, &to](const std::string& frame) {
					check(sendto(sender, frame.data(), frame.size(), 0,
						     reinterpret_cast<const sockaddr*>(&to),
						     sizeof to) ==
						      static_cast<ssize_t>(frame.size()),
					      "sendto the tap");
				});
				close(sender);
			} catch (const std::exception& e) {
				failure = e.what();
			}
		}).join();
		if (!failure.empty())
			throw std::runtime_error(failure);
	}

	// The master of a pseudo-terminal, with the bytes that a program wrote
	// on its terminal waiting, as they were written.  The master is what
	// is read; the terminal, in canonical mode, stays open.
	void open_terminal_master(const std::string& bytes)
	{
		open_pair();
		termios mode{};
		check(tcgetattr(fd, &mode) == 0, "tcgetattr");
		mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
		check(tcsetattr(fd, TCSANOW, &mode) == 0, "tcsetattr");
		write_all(fd, bytes);
		wait_readable(master, bytes.size());
		std::swap(fd, master);
	}

	void open_pair()
	{
		master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		check(master >= 0, "posix_openpt");
		check(grantpt(master) == 0 && unlockpt(master) == 0, "unlockpt");
		const char* name = ptsname(master);
		check(name != nullptr, "ptsname");
		fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
		check(fd >= 0, name);
	}

	// The line discipline moves bytes in the background; waits until all
	// of them can be read.
	static void wait_readable(int end, std::size_t size)
	{
		for (int waited = 0, queued = 0;
		     ioctl(end, FIONREAD, &queued) == 0 && std::cmp_less(queued, size); ++waited) {
			if (waited == 1000)
				throw std::runtime_error("terminal input never arrived");
			usleep(1000);
		}
	}

	// A UDP socket connected to a loopback port that a socket had and let
	// go, and a datagram sent there: the loopback refuses it at once.
	void open_udp_refused()
	{
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t size = sizeof address;
		const int gone = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		check(gone >= 0, "socket");
		const bool bound =
			bind(gone, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
				0 &&
			getsockname(gone, reinterpret_cast<sockaddr*>(&address), &size) == 0;
		close(gone);
		check(bound, "bind");
		fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		check(fd >= 0, "socket");
		check(connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0,
		      "connect");
		check(send(fd, "4\n", 2, 0) == 2, "send");
		// Waits for the refusal without taking it, as SO_ERROR would.
		pollfd refused{.fd = fd, .events = 0, .revents = 0};
		check(poll(&refused, 1, 1000) == 1 && (refused.revents & POLLERR) != 0,
		      "the loopback refusing a datagram");
	}

	// A UDP socket bound to the loopback, the messages sent to it from
	// another before the program starts.
	void open_udp(const std::string& bytes)
	{
		fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		check(fd >= 0, "socket");
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		check(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0,
		      "bind");
		socklen_t size = sizeof address;
		check(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0,
		      "getsockname");
		const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		check(sender >= 0, "socket");
		check(connect(sender, reinterpret_cast<const sockaddr*>(&address), size) == 0,
		      "connect");
		send_messages(sender, bytes);
		if (kind == In::udp_shut_for_reading) {
			check(getsockname(sender, reinterpret_cast<sockaddr*>(&address), &size) ==
				      0,
			      "getsockname");
			check(connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0,
			      "connect");
			check(shutdown(fd, SHUT_RD) == 0, "shutdown");
		}
		close(sender);
	}

	In kind;
	int fd = -1;
	int master = -1;
	int held_open = -1;
	int network = -1;
	std::string fifo_dir;
	std::thread writer;
	std::atomic<bool> stop = false;
	cpu_set_t unpinned{};
	bool pinned = false;
	std::string failure;
};

// What a run is given less of: a system call that it finds failing with
// the given errno, as a security policy (seccomp, an LSM) or a limit makes
// it fail, or a stack limit in KiB, as ulimit -s sets it (-1: unlimited),
// and an environment of this many more bytes, which take that stack too.
struct Limit {
	const char* call = nullptr;
	int error = 0;
	int stack_kib = 0;
	std::size_t environment_bytes = 0;
};

// How a run is started, beyond its standard input.
struct Options {
	Out out = Out::captured;
	std::vector<std::string> args{};
	bool sigpipe_ignored = false;
	int err = -1; // standard error, when not captured in a file
	Limit limit{};
	bool err_closed = false;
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
	case Out::over_quota_on_close:
		posix_spawn_file_actions_addopen(&actions, 1,
						 fault_fs->path(out == Out::lost_on_close
									? "lost_on_close"
									: "over_quota_on_close")
							 .c_str(),
						 O_WRONLY, 0);
		break;
	}
	if (options.err_closed)
		posix_spawn_file_actions_addclose(&actions, 2);
	else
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
	// The signals that end the test are blocked here, for the thread that
	// waits for them; the program gets none blocked.
	sigset_t unblocked;
	sigemptyset(&unblocked);
	posix_spawnattr_setsigmask(&attr, &unblocked);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

	// A limit is set by this test itself, started again to set it and
	// then to become the program.
	std::vector<std::string> words;
	if (options.limit.call != nullptr || options.limit.stack_kib != 0)
		words = {"/proc/self/exe",
			 "--limited",
			 options.limit.call != nullptr ? options.limit.call : "-",
			 std::to_string(options.limit.error),
			 std::to_string(options.limit.stack_kib),
			 "--"};
	words.insert(words.end(), command.begin(), command.end());
	words.insert(words.end(), options.args.begin(), options.args.end());
	std::vector<char*> argv;
	argv.reserve(words.size() + 1);
	for (auto& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);

	std::string padding =
		"PRIME_E2E_PADDING=" + std::string(options.limit.environment_bytes, 'x');
	std::vector<char*> environment;
	for (char** variable = environ; *variable != nullptr; ++variable)
		environment.push_back(*variable);
	if (options.limit.environment_bytes > 0)
		environment.push_back(padding.data());
	environment.push_back(nullptr);

	pid_t pid = 0;
	const int spawned =
		posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environment.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (broken[1] >= 0)
		close(broken[1]);
	if (spawned != 0)
		throw std::runtime_error(std::string("posix_spawn ") + argv[0] + ": " +
					 std::strerror(spawned));
	running = pid;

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
	running = 0;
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
		// Twice a pipe's buffer, which the writer fills only as the program
		// takes the blanks; sized for a run under memcheck on two cores.
		{"blanks_of_128_kib", std::string(1 << 17, ' ') + "4\n", no},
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
	case In::socket_in_parts: return "socket_in_parts";
	case In::terminal: return "terminal";
	case In::closed: return "closed";
	case In::directory: return "directory";
	case In::write_only: return "write_only";
	case In::stalled_pipe: return "stalled_pipe";
	case In::late_pipe: return "late_pipe";
	case In::filled_pipe: return "filled_pipe";
	case In::seqpacket: return "seqpacket";
	case In::seqpacket_writer_open: return "seqpacket_writer_open";
	case In::datagram: return "datagram";
	case In::seqpacket_shut: return "seqpacket_shut";
	case In::datagram_nonblocking: return "datagram_nonblocking";
	case In::datagram_shut_for_reading: return "datagram_shut_for_reading";
	case In::udp_shut_for_reading: return "udp_shut_for_reading";
	case In::seqpacket_deep: return "seqpacket_deep";
	case In::pipe_write_end: return "pipe_write_end";
	case In::packet_pipe_flooded: return "packet_pipe_flooded";
	case In::terminal_line_ends_set: return "terminal_line_ends_set";
	case In::datagram_peek_offset: return "datagram_peek_offset";
	case In::datagram_peek_offset_zero: return "datagram_peek_offset_zero";
	case In::udp: return "udp";
	case In::udp_refused: return "udp_refused";
	case In::seqpacket_late: return "seqpacket_late";
	case In::packet_pipe: return "packet_pipe";
	case In::packet_writer: return "packet_writer";
	case In::packet_pipe_late: return "packet_pipe_late";
	case In::terminal_extproc: return "terminal_extproc";
	case In::terminal_typed_while_raw: return "terminal_typed_while_raw";
	case In::tap: return "tap";
	case In::netlink: return "netlink";
	case In::raw_terminal: return "raw_terminal";
	case In::terminal_master: return "terminal_master";
	case In::dated_fifo: return "dated_fifo";
	case In::fifo_both_ways: return "fifo_both_ways";
	case In::fifo_write_only: return "fifo_write_only";
	case In::fifo_run_opens_both_ways: return "fifo_run_opens_both_ways";
	case In::dated_file: return "dated_file";
	case In::far_file: return "far_file";
	case In::unseekable: return "unseekable";
	case In::counted: return "counted";
	case In::unstatable: return "unstatable";
	case In::far_inode: return "far_inode";
	}
	return "unknown";
}

void PrintTo(In kind, std::ostream* os)
{
	*os << kind_name(kind);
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

// A tap device needs root, for a network namespace and the device.
std::string no_tap()
{
	if (geteuid() != 0)
		return "a tap device needs root";
	if (access("/dev/net/tun", R_OK | W_OK) != 0)
		return std::string("/dev/net/tun: ") + std::strerror(errno);
	return "";
}

// UDP needs a loopback that is up and has its address, as an offline
// build root or a network namespace of its own (unshare -n) may lack:
// a datagram sent to a socket of its own tells.
std::string no_loopback()
{
	static const std::string why = [] {
		const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return std::string("no UDP socket: ") + std::strerror(errno);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t size = sizeof address;
		const char* failed = nullptr;
		if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
			failed = "bind";
		else if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
			failed = "getsockname";
		else if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0)
			failed = "connect";
		else if (send(fd, "4", 1, 0) != 1)
			failed = "send";
		std::string text = failed == nullptr
					   ? ""
					   : std::string("no loopback to send UDP on (") + failed +
						     " 127.0.0.1: " + std::strerror(errno) + ")";
		close(fd);
		return text;
	}();
	return why;
}

// Rows that need what a machine may lack skip there, and say why.
std::string cannot_make(In kind)
{
	switch (kind) {
	case In::terminal:
	case In::raw_terminal:
	case In::terminal_master:
	case In::terminal_extproc:
	case In::terminal_typed_while_raw:
	case In::terminal_line_ends_set: return no_terminal();
	case In::tap: return no_tap();
	case In::udp:
	case In::udp_shut_for_reading:
	case In::udp_refused: return no_loopback();
	case In::seqpacket_deep:
		return geteuid() == 0 ? "" : "a socket buffer past its maximum needs root";
	case In::netlink: return geteuid() == 0 ? "" : "a netlink message to a socket needs root";
	case In::unseekable:
	case In::counted:
	case In::unstatable:
	case In::far_inode: return fault_fs->unavailable();
	default: return "";
	}
}

// A row's limit, as the row's name for the reader of a failure.
void describe(const Limit& limit, std::ostream* os)
{
	if (limit.call != nullptr)
		*os << " with " << limit.call << " failing (" << std::strerror(limit.error) << ")";
	if (limit.stack_kib != 0)
		*os << " with " << limit.stack_kib << " KiB of stack";
	if (limit.environment_bytes != 0)
		*os << " and " << limit.environment_bytes << " bytes of environment";
}

// What a reader that comes next on the same standard input gets, by kind of
// input, after one or more runs.  What can seek (a file) is left right
// after the last digit: the program sets it back once it has read the
// number, wherever the file started.  A canonical terminal hands over one
// typed line at a time: the rest of the line goes with the number, whatever
// ended it, and the next lines stay.  A socket that keeps messages hands
// over one message at a time: the rest of that message goes with the
// number, a number that the message does not end goes on in the next one,
// as in a stream, and an empty message is skipped.  A stream of bytes (a
// pipe, a FIFO, a stream socket, a raw terminal, a terminal's master, a
// file that cannot seek) loses only the character that ended the number.
// These kinds are exact; the others are in the Inexact table.
struct Leftover {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	In kind;
	std::string input;
	const char* output; // what the runs wrote, one after another
	const char* rest;
	int runs = 1;
	Limit limit{};
};

void PrintTo(const Leftover& row, std::ostream* os)
{
	*os << row.runs << " run(s) on " << kind_name(row.kind) << " " << escaped(row.input);
	describe(row.limit, os);
	*os << " -> " << escaped(row.output) << ", rest " << escaped(row.rest);
}

// The runs of the row, one after another on one input, each answering with
// status 0 and nothing on standard error.
void expect_runs(const Leftover& row)
{
	if (const std::string why = cannot_make(row.kind); !why.empty())
		GTEST_SKIP() << why;
	Input in(row.kind, row.input);
	std::string said;
	for (int i = 0; i < row.runs; ++i) {
		const Result r = run(in, {.limit = row.limit});
		said += r.out;
		EXPECT_EQ(r.err, "") << "run " << i + 1;
		EXPECT_EQ(r.status, 0) << "run " << i + 1;
	}
	EXPECT_EQ(said, row.output);
	EXPECT_EQ(in.rest(), row.rest);
}

class Rest : public testing::TestWithParam<Leftover> {};

TEST_P(Rest, NextReaderGetsExactlyThis)
{
	expect_runs(GetParam());
}

// Blanks that take a message or a line past the 4096 or 1024 bytes that
// the C library would read of it by itself.
std::string blanks(std::size_t n)
{
	std::string text(n, ' ');
	return text;
}

std::string leftover_name(const testing::TestParamInfo<Leftover>& row)
{
	return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(
	ByKind, Rest,
	testing::Values(
		Leftover{"file_lines", In::file, "7\n8\n9\n", yes, "\n8\n9\n"},
		Leftover{"file_second_run", In::file, "7\n8\n9\n", "yes\nno\n", "\n9\n", 2},
		Leftover{"file_trailing_letters", In::file, "12abc\n", no, "abc\n"},
		Leftover{"file_blanks_sign", In::file, "\n  +17\n4\n", yes, "\n4\n"},
		Leftover{"file_sign_then_letter", In::file, "-x4\n", yes, "x4\n"},
		Leftover{"file_no_newline", In::file, "4", no, ""},
		// What a 32-bit off_t, ino_t or time_t cannot hold, nor a
		// stat that fails.
		Leftover{"far_file_second_run", In::far_file, "7\n8\n9\n", "yes\nno\n", "\n9\n", 2},
		Leftover{"dated_file_lines", In::dated_file, "7\n8\n9\n", yes, "\n8\n9\n"},
		Leftover{"far_inode_second_run", In::far_inode, "7\n8\n9\n", "yes\nno\n", "\n9\n",
			 2},
		Leftover{"unstatable_second_run", In::unstatable, "7\n8\n9\n", "yes\nno\n", "\n9\n",
			 2},
		Leftover{"pipe_lines", In::pipe, "7\n8\n9\n", yes, "8\n9\n"},
		Leftover{"pipe_three_runs", In::pipe, "7\n8\n9\n", "yes\nno\nno\n", "", 3},
		Leftover{"pipe_trailing_letters", In::pipe, "12abc\n", no, "bc\n"},
		Leftover{"pipe_blanks_sign", In::pipe, "\n  +17\n4\n", yes, "4\n"},
		Leftover{"pipe_second_integer", In::pipe, "4 5\n", no, "5\n"},
		Leftover{"pipe_sign_then_letter", In::pipe, "-x4\n", yes, "4\n"},
		Leftover{"pipe_no_newline", In::pipe, "4", no, ""},
		Leftover{"pipe_nul_is_no_blank", In::pipe, std::string(1, '\0') + "4\n", yes,
			 "4\n"},
		Leftover{"late_pipe_lines", In::late_pipe, "7\n8\n", yes, "8\n"},
		Leftover{"dated_fifo_three_runs", In::dated_fifo, "7\n8\n9\n", "yes\nno\nno\n", "",
			 3},
		Leftover{"fifo_both_ways_three_runs", In::fifo_both_ways, "7\n8\n9\n4",
			 "yes\nno\nno\n", "4", 3},
		// Its own descriptor is a writer: the FIFO has not ended while it
		// waits, though no one else has it open for writing yet.
		Leftover{"fifo_run_opens_both_ways_written_late", In::fifo_run_opens_both_ways,
			 "8\n7\n", no, "7\n"},
		Leftover{"socket_lines", In::socket, "7\n8\n9\n", yes, "8\n9\n"},
		Leftover{"socket_trailing_letters", In::socket, "12abc\n", no, "bc\n"},
		// The number goes on in a later write: what the first told of it
		// tells where the second ends it.
		Leftover{"socket_in_parts_number_ended_in_second", In::socket_in_parts, "1| 5\n",
			 yes, "5\n"},
		Leftover{"socket_nul_is_no_blank", In::socket, std::string(1, '\0') + "4\n", yes,
			 "4\n"},
		Leftover{"terminal_second_integer", In::terminal, "7 8\n9\n", yes, "9\n"},
		Leftover{"terminal_trailing_letters", In::terminal, "12abc\n4\n", no, "4\n"},
		Leftover{"terminal_second_integer_of_two_digits", In::terminal, "7 85\n9\n", yes,
			 "9\n"},
		Leftover{"terminal_line_of_4096_number_ended_at_once", In::terminal,
			 "x" + blanks(4094) + "\n8\n", yes, "8\n"},
		Leftover{"terminal_line_past_1024", In::terminal, "7" + blanks(1100) + "11\n8\n",
			 "yes\nno\n", "", 2},
		Leftover{"terminal_line_of_4000", In::terminal, blanks(4000) + "21\n8\n", no,
			 "8\n"},
		// The next line waits for the line discipline to have room: the
		// second run reads it.
		Leftover{"terminal_line_of_4096", In::terminal, blanks(4091) + "21xy\n8\n",
			 "no\nno\n", "", 2},
		Leftover{"raw_terminal_lines", In::raw_terminal, "7\n8\n", yes, "8\n"},
		Leftover{"raw_terminal_second_integer", In::raw_terminal, "21 8\n", no, "8\n"},
		Leftover{"terminal_master_lines", In::terminal_master, "7\n8\n", yes, "8\n"},
		Leftover{"seqpacket_one_message", In::seqpacket, "21\n|", no, ""},
		Leftover{"seqpacket_no_newline", In::seqpacket, "21|", no, ""},
		Leftover{"seqpacket_shut_for_writing", In::seqpacket_shut, "21|", no, ""},
		Leftover{"seqpacket_later_messages_stay", In::seqpacket, "12abc\n|4\n|", no, "4\n"},
		Leftover{"seqpacket_message_past_4096", In::seqpacket, blanks(4096) + "21\n|7\n|",
			 no, "7\n"},
		Leftover{"seqpacket_message_of_64_kib", In::seqpacket, blanks(65533) + "21\n|7\n|",
			 no, "7\n"},
		Leftover{"seqpacket_empty_message_writer_open", In::seqpacket_writer_open,
			 "|21\n|8\n|", no, "8\n"},
		Leftover{"seqpacket_empty_message_writer_closed", In::seqpacket, "|21\n|8\n|", no,
			 "8\n"},
		Leftover{"seqpacket_empty_message_then_number", In::seqpacket, "|4|", no, ""},
		Leftover{"datagram_rest_of_message_dropped", In::datagram, "17\n3\n|4\n|", yes,
			 "4\n"},
		Leftover{"datagram_number_goes_on", In::datagram, "2|1\n|8\n|", no, "8\n"},
		Leftover{"datagram_number_goes_on_past_empty_messages", In::datagram,
			 "2|||1\n|8\n|", no, "8\n"},
		Leftover{"datagram_message_past_4096", In::datagram, blanks(4096) + "21\n|7\n|", no,
			 "7\n"},
		Leftover{"datagram_number_ends_past_4096", In::datagram, blanks(4094) + "13\n|3\n|",
			 yes, "3\n"},
		Leftover{"datagram_message_of_64_kib", In::datagram, blanks(65533) + "21\n|7\n|",
			 no, "7\n"},
		Leftover{"datagram_of_64_kib_number_goes_on", In::datagram,
			 blanks(65535) + "2|1\n|", no, ""},
		Leftover{"datagram_number_ends_in_cut_message", In::datagram,
			 " +7\n" + blanks(65536) + "|8\n|", yes, "8\n"},
		Leftover{"datagram_number_ends_in_cut_message_after_digit", In::datagram,
			 "7|" + blanks(65537) + "|8\n|", yes, "8\n"},
		Leftover{"datagram_empty_message_skipped", In::datagram, "|21\n|8\n|", no, "8\n"},
		Leftover{"udp_message_past_4096", In::udp, blanks(4096) + "21\n|7\n|", no, "7\n"},
		Leftover{"udp_empty_message_skipped", In::udp, "|21\n|8\n|", no, "8\n"},
		Leftover{"unseekable_lines", In::unseekable, "21\n8\n9\n", no, "8\n9\n"},
		Leftover{"unseekable_no_newline", In::unseekable, "4", no, ""},
		Leftover{"terminal_master_second_integer", In::terminal_master, "7 8\n9\n", yes,
			 "8\n9\n"},
		Leftover{"terminal_end_of_input_typed", In::terminal,
			 "\x04"
			 "8\n",
			 yes, "8\n"},
		// The second Ctrl-D is a line of its own, the next reader's end.
		Leftover{"terminal_end_of_input_after_line_ended_by_eof", In::terminal,
			 "4 x\x04\x04"
			 "8\n",
			 "no\nyes\n", "8\n", 2},
		Leftover{"terminal_line_ended_by_veol", In::terminal_line_ends_set, "7;8\n",
			 "yes\nno\n", "", 2},
		Leftover{"terminal_line_ended_by_eof_after_number_ended", In::terminal,
			 "4 \x04"
			 "8\n",
			 no, "8\n"},
		Leftover{"terminal_line_ended_by_veol2", In::terminal_line_ends_set, "7#8\n",
			 "yes\nno\n", "", 2},
		Leftover{"terminal_line_ended_by_veol_second_integer", In::terminal_line_ends_set,
			 "7 8;9\n", yes, "9\n"},
		// Each empty message on a socket shut for reading is told from
		// the end by the count of the message after it.
		Leftover{"datagram_shut_for_reading_number_across_empty_messages",
			 In::datagram_shut_for_reading, "|2||1||\n|7\n|", no, "7\n"},
		Leftover{"seqpacket_many_empty_messages_writer_gone", In::seqpacket_deep,
			 std::string(120000, '|') + "21\n|", no, ""}),
	leftover_name);

// A file shared with the next reader is set back as soon as the number is
// read, not at exit: a run killed while its answer is being written (here
// by SIGPIPE, as a reader gone away sends it) leaves the rest all the same,
// whatever the file, and whatever call fails that a file does not need.
struct Dying {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	// cppcheck-suppress unusedStructMember ; read by the test
	In kind;
	// cppcheck-suppress unusedStructMember ; read by the test
	Limit limit{};
};

class Killed : public testing::TestWithParam<Dying> {};

TEST_P(Killed, WhileWritingLeavesTheFileAfterTheNumber)
{
	if (const std::string why = cannot_make(GetParam().kind); !why.empty())
		GTEST_SKIP() << why;
	Input in(GetParam().kind, "7\n8\n");
	const Result r = run(in, {.out = Out::broken_pipe, .limit = GetParam().limit});
	EXPECT_EQ(r.status, 128 + SIGPIPE);
	EXPECT_EQ(in.rest(), "\n8\n");
}

INSTANTIATE_TEST_SUITE_P(
	ByKind, Killed,
	testing::Values(Dying{"file", In::file}, Dying{"dated_file", In::dated_file},
			Dying{"far_file", In::far_file}, Dying{"far_inode", In::far_inode},
			Dying{"unstatable", In::unstatable},
			Dying{"file_getsockopt_denied", In::file, {"getsockopt", EPERM}}),
	[](const testing::TestParamInfo<Dying>& row) { return row.param.name; });

// A seekable file is read through the buffer, not a byte a call: a
// megabyte of blanks would cost a million reads.
TEST(Reads, SeekableFileInPieces)
{
	if (const std::string& why = fault_fs->unavailable(); !why.empty())
		GTEST_SKIP() << why;
	Input in(In::counted, blanks(1 << 16) + "4\n");
	const Result r = run(in);
	EXPECT_EQ(r.out, no);
	EXPECT_LT(fault_fs->reads_so_far(), 100);
	EXPECT_EQ(in.rest(), "\n");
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

// A call that fails where it should not, and is not one that tells the
// kind, changes nothing of what an exact kind leaves.  A stack limit that
// leaves room for the buffer a kind needs changes nothing either.  With no
// descriptor to spare (dup failing as under ulimit -n 3, where a
// dynamically linked program or an emulator could not even start, so the
// limit is made by a filter here), the answer stands.
class Restricted : public testing::TestWithParam<Leftover> {};

TEST_P(Restricted, AnswersRight)
{
	expect_runs(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
	ByLimit, Restricted,
	testing::Values(
		Leftover{"pipe_getsockopt_denied",
			 In::pipe,
			 "7\n8\n",
			 yes,
			 "8\n",
			 1,
			 {"getsockopt", EPERM}},
		Leftover{"pipe_getsockopt_refused",
			 In::pipe,
			 "7\n8\n",
			 yes,
			 "8\n",
			 1,
			 {"getsockopt", EOPNOTSUPP}},
		Leftover{"datagram_lseek_denied",
			 In::datagram,
			 "|21\n|",
			 no,
			 "",
			 1,
			 {"lseek", EPERM}},
		Leftover{
			"datagram_lseek_fails", In::datagram, "2||1\n|", no, "", 1, {"lseek", EIO}},
		Leftover{"seqpacket_lseek_fails",
			 In::seqpacket,
			 blanks(5000) + "21|",
			 no,
			 "",
			 1,
			 {"lseek", EIO}},
		Leftover{"pipe_ioctl_denied",
			 In::pipe,
			 "7\n8\n9\n",
			 yes,
			 "8\n9\n",
			 1,
			 {"ioctl", EPERM}},
		Leftover{"terminal_count_denied_second_integer",
			 In::terminal,
			 "7 8\n9\n",
			 yes,
			 "9\n",
			 1,
			 {"FIONREAD", EPERM}},
		Leftover{"pipe_poll_denied_no_newline",
			 In::filled_pipe,
			 "4",
			 no,
			 "",
			 1,
			 {"poll", EPERM}},
		Leftover{"pipe_ioctl_denied_record_past_512_stack_of_32_kib",
			 In::pipe,
			 blanks(597) + "21\n",
			 no,
			 "",
			 1,
			 {"ioctl", EPERM, 32}},
		Leftover{"pipe_poll_denied",
			 In::filled_pipe,
			 "7\n8\n9\n",
			 "yes\nno\n",
			 "9\n",
			 2,
			 {"poll", EPERM}},
		Leftover{"datagram_poll_denied",
			 In::datagram,
			 "21\n|7\n|",
			 no,
			 "7\n",
			 1,
			 {"poll", EPERM}},
		Leftover{"seqpacket_message_past_4096_stack_unlimited",
			 In::seqpacket,
			 blanks(5000) + "21|",
			 no,
			 "",
			 1,
			 {.stack_kib = -1}},
		Leftover{"no_descriptor_to_spare", In::file, "21\n", no, "\n", 1, {"dup", EMFILE}},
		Leftover{"pipe_ioctl_denied_4095_bytes",
			 In::pipe,
			 blanks(4092) + "21\n",
			 no,
			 "",
			 1,
			 {"ioctl", EPERM}},
		Leftover{"file_stack_of_32_kib",
			 In::file,
			 "7\n8\n",
			 yes,
			 "\n8\n",
			 1,
			 {.stack_kib = 32}},
		Leftover{"socket_poll_denied_no_newline",
			 In::socket,
			 "4",
			 no,
			 "",
			 1,
			 {"poll", EPERM}},
		Leftover{"terminal_poll_denied_line_ended_by_eof",
			 In::terminal,
			 "4\x04\x04",
			 no,
			 "",
			 1,
			 {"poll", EPERM}},
		Leftover{"unseekable_getsockopt_denied",
			 In::unseekable,
			 "21\n8\n9\n",
			 no,
			 "8\n9\n",
			 1,
			 {"getsockopt", EPERM}}),
	leftover_name);

// What no call tells, or tells right: a call that tells the kind refused,
// a kind whose reads behave otherwise than it looks (a packet pipe, a
// device, a terminal whose lines were typed raw or with EXTPROC set), a
// socket with a peek offset, a stack limit too small for the buffer, an
// input shared by two readers.  Each run gives its row's true answer with
// status 0 and nothing on standard error, or no answer, one read-error
// line and status 1; what is left for the next reader is not promised,
// nor the error's text.
struct Unsure {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	In kind;
	std::string input;
	const char* answers; // each run's line, one after another; none: no answer is true
	int runs = 1;
	Limit limit{};
};

void PrintTo(const Unsure& row, std::ostream* os)
{
	*os << row.runs << " run(s) on " << kind_name(row.kind) << " " << escaped(row.input);
	describe(row.limit, os);
	*os << " -> " << (row.answers != nullptr ? escaped(row.answers) : "a read error");
}

// The true answer, or an honest failure to give one: no answer, one line
// that says the read failed, and status 1.
testing::AssertionResult answer_or_read_error(const Result& r, const std::string& answer)
{
	if (r.status == 0 && !answer.empty() && r.out == answer && r.err.empty())
		return testing::AssertionSuccess();
	const std::string failed = "prime-number-solution: read error";
	const bool one_line = r.err.rfind(failed, 0) == 0 && r.err.find('\n') == r.err.size() - 1;
	if (r.status == 1 && r.out.empty() && one_line)
		return testing::AssertionSuccess();
	return testing::AssertionFailure()
	       << "status " << r.status << ", " << escaped(r.out) << " out, " << escaped(r.err)
	       << " on standard error: neither " << escaped(answer)
	       << " with status 0 nor one read error with status 1";
}

class Inexact : public testing::TestWithParam<Unsure> {};

TEST_P(Inexact, TrueAnswerOrReadError)
{
	const Unsure& row = GetParam();
	if (const std::string why = cannot_make(row.kind); !why.empty())
		GTEST_SKIP() << why;
	Input in(row.kind, row.input);
	const std::string lines = row.answers != nullptr ? row.answers : "";
	for (int i = 0, at = 0; i < row.runs; ++i) {
		const std::size_t end = lines.find('\n', static_cast<std::size_t>(at));
		const std::string answer =
			end == std::string::npos
				? ""
				: lines.substr(static_cast<std::size_t>(at),
					       end + 1 - static_cast<std::size_t>(at));
		at = static_cast<int>(end + 1);
		EXPECT_TRUE(answer_or_read_error(run(in, {.limit = row.limit}), answer))
			<< "run " << i + 1;
	}
	// What is left is not promised, but the input's writer must not have
	// failed.
	(void)in.rest();
}

INSTANTIATE_TEST_SUITE_P(
	ByKind, Inexact,
	testing::Values(
		Unsure{"packet_pipe", In::packet_pipe, "21\n|", no},
		Unsure{"packet_writer", In::packet_writer, "21\n|", no},
		Unsure{"packet_pipe_packets_of_one_byte", In::packet_pipe, "2|1|\n|8\n|", no},
		Unsure{"packet_pipe_packet_of_one_byte_first", In::packet_pipe, " |21\n|", no},
		Unsure{"packet_pipe_packet_of_two_bytes", In::packet_pipe, "4\n|", no},
		Unsure{"packet_pipe_written_late", In::packet_pipe_late, "21\n|", no},
		Unsure{"packet_pipe_kind_unknown",
		       In::packet_pipe,
		       "21\n|",
		       no,
		       1,
		       {"getsockopt", EPERM}},
		// A packet that a read cuts while the writer adds the next: a
		// reader that misses the cut reads 1 or 11 for 15.
		Unsure{"packet_pipe_written_while_read", In::packet_pipe_flooded, "15\n|\n|",
		       "no\nno\nno\nno\nno\nno\nno\nno\nno\nno\n", 10},
		Unsure{"packet_pipe_count_denied",
		       In::packet_pipe,
		       "13\n|4\n|",
		       yes,
		       1,
		       {"FIONREAD", EPERM}},
		// Calls that a pipe could be looked at with, refused: the program
		// needs none of them.
		Unsure{"pipe_tee_denied", In::pipe, "7\n8\n", yes, 1, {"tee", EPERM}},
		Unsure{"pipe_splice_missing", In::pipe, "7\n8\n", yes, 1, {"splice", ENOSYS}},
		Unsure{"packet_pipe_tee_missing",
		       In::packet_pipe,
		       "13\n|4\n|",
		       yes,
		       1,
		       {"tee", ENOSYS}},
		Unsure{"packet_pipe_vmsplice_denied",
		       In::packet_pipe,
		       "13\n|4\n|",
		       yes,
		       1,
		       {"vmsplice", EPERM}},
		Unsure{"pipe_vmsplice_denied", In::pipe, "7\n8\n", yes, 1, {"vmsplice", EPERM}},
		Unsure{"fifo_both_ways_vmsplice_denied",
		       In::fifo_both_ways,
		       "7\n8\n",
		       yes,
		       1,
		       {"vmsplice", EPERM}},
		Unsure{"packet_pipe_splice_denied",
		       In::packet_pipe,
		       "13\n|4\n|",
		       yes,
		       1,
		       {"splice", EPERM}},
		Unsure{"terminal_extproc_lines", In::terminal_extproc, "7\n8\n", yes},
		Unsure{"terminal_extproc_second_integer", In::terminal_extproc, "7 8\n9\n", yes},
		Unsure{"terminal_extproc_second_integer_no_newline", In::terminal_extproc, "7 8",
		       yes},
		Unsure{"terminal_typed_while_raw_lines", In::terminal_typed_while_raw, "7\n8\n",
		       yes},
		Unsure{"terminal_typed_while_raw_second_integer", In::terminal_typed_while_raw,
		       "7 8\n9\n", yes},
		Unsure{"terminal_ioctl_denied", In::terminal, "7\n8\n", yes, 1, {"ioctl", EPERM}},
		Unsure{"tap_frame", In::tap, blanks(14) + "21\n|", no},
		Unsure{"tap_frame_past_4096", In::tap, blanks(4998) + "21|", no},
		Unsure{"netlink_messages", In::netlink, "2|1\n|7\n|", no},
		Unsure{"netlink_number_ends_past_64_kib", In::netlink, blanks(70000) + "21|7\n|",
		       no},
		Unsure{"netlink_number_ends_within_64_kib", In::netlink,
		       " +7\n" + blanks(70000) + "|8\n|", yes},
		Unsure{"datagram_peek_offset_one_message", In::datagram_peek_offset, "21\n|", no},
		Unsure{"datagram_peek_offset_number_goes_on", In::datagram_peek_offset,
		       "2||1\n|8\n|", no},
		Unsure{"datagram_peek_offset_message_past_64_kib", In::datagram_peek_offset,
		       blanks(65535) + "21|7\n|", no},
		Unsure{"datagram_peek_offset_zero_message_past_64_kib",
		       In::datagram_peek_offset_zero, blanks(65535) + "21|7\n|", no},
		Unsure{"datagram_peek_offset_kind_unknown",
		       In::datagram_peek_offset,
		       "21\n|",
		       no,
		       1,
		       {"getsockopt", EPERM}},
		Unsure{"seqpacket_kind_unknown",
		       In::seqpacket,
		       "21\n|",
		       no,
		       1,
		       {"getsockopt", EPERM}},
		Unsure{"seqpacket_kind_unknown_written_late",
		       In::seqpacket_late,
		       "21\n|",
		       no,
		       1,
		       {"getsockopt", EPERM}},
		Unsure{"datagram_kind_unknown",
		       In::datagram,
		       "21\n|7\n|",
		       no,
		       1,
		       {"getsockopt", EACCES}},
		Unsure{"datagram_kind_unknown_empty_message",
		       In::datagram,
		       "|21\n|",
		       no,
		       1,
		       {"getsockopt", EPERM}},
		Unsure{"datagram_kind_unknown_number_goes_on",
		       In::datagram,
		       "2||1\n|",
		       no,
		       1,
		       {"getsockopt", EPERM}},
		Unsure{"datagram_kind_refused",
		       In::datagram,
		       "21\n|",
		       no,
		       1,
		       {"getsockopt", EOPNOTSUPP}},
		Unsure{"datagram_nonblocking_kind_unknown",
		       In::datagram_nonblocking,
		       "",
		       nullptr,
		       1,
		       {"getsockopt", EPERM}},
		Unsure{"socket_kind_unknown", In::socket, "7\n8\n", yes, 1, {"getsockopt", EPERM}},
		Unsure{"file_lseek_denied", In::file, "7\n8\n9\n", yes, 1, {"lseek", EPERM}},
		Unsure{"file_lseek_missing", In::file, "7\n8\n9\n", yes, 1, {"lseek", ENOSYS}},
		Unsure{"datagram_shut_for_reading_empty_messages", In::datagram_shut_for_reading,
		       "||21\n|", no},
		Unsure{"udp_shut_for_reading_empty_messages", In::udp_shut_for_reading, "||21\n|",
		       no},
		Unsure{"datagram_stack_of_32_kib", In::datagram, "21\n|", no, 1, {.stack_kib = 32}},
		Unsure{"datagram_stack_of_64_kib", In::datagram, "21\n|", no, 1, {.stack_kib = 64}},
		Unsure{"datagram_stack_of_128_kib_environment_of_70_kb",
		       In::datagram,
		       "21\n|",
		       no,
		       1,
		       {.stack_kib = 128, .environment_bytes = 70000}},
		Unsure{"seqpacket_message_past_4096_small_stack_limit",
		       In::seqpacket,
		       blanks(5000) + "21|",
		       no,
		       1,
		       {.stack_kib = 64}},
		Unsure{"seqpacket_message_past_4096_stack_of_95_kib",
		       In::seqpacket,
		       blanks(5000) + "21|",
		       no,
		       1,
		       {.stack_kib = 95}},
		Unsure{"seqpacket_message_past_4096_stack_of_96_kib",
		       In::seqpacket,
		       blanks(5000) + "21|",
		       no,
		       1,
		       {.stack_kib = 96}}),
	[](const testing::TestParamInfo<Unsure>& row) { return row.param.name; });

// Two programs that read one input at once each answer from the bytes
// they took, which only a digit could make a number of: whoever gets the 7
// answers it, the other gets blanks or empty messages, which read as 0.
// Both are "yes": a true answer can be had, and a read error is not good
// enough.  On the socket, the one that misses the 7 must not go on taking
// the 7 for queued, as the other has taken it.
void expect_both_say_yes(const Input& in)
{
	std::array<Result, 2> results;
	std::thread other([&in, &results] { results[1] = run(in); });
	results[0] = run(in);
	other.join();
	for (const Result& r : results) {
		EXPECT_EQ(r.out, yes);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

TEST(SharedInput, TwoProgramsOnOnePipe)
{
	expect_both_say_yes(Input(In::pipe, blanks(20000) + "7" + blanks(20000)));
}

TEST(SharedInput, TwoProgramsOnOneSequencedPacketSocketWriterGone)
{
	if (const std::string why = cannot_make(In::seqpacket_deep); !why.empty())
		GTEST_SKIP() << why;
	expect_both_say_yes(Input(In::seqpacket_deep, std::string(120000, '|') + "7\n|"));
}

std::string diagnostic(const char* what, int error)
{
	return std::string("prime-number-solution: ") + what + " error: " + std::strerror(error) +
	       "\n";
}

// A standard input that cannot be read gives no answer: one line on
// standard error and status 1.  A pipe that has nothing yet, even after a
// number's digits, is such a failure too, since more digits could come; so
// is a message longer than the program holds, which stays queued, and a
// call refused where an empty message could only be told from the end by
// it.  The end of input, before or after a number, is none: those rows are in
// the tables above.
struct Unreadable {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	In kind;
	std::string input;
	int error;
	int windows_error;               // what the program says of the same failure under wine
	std::optional<std::string> rest; // none: the kind has nothing to read afterwards
	Limit limit{};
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
	if (const std::string why = cannot_make(row.kind); !why.empty())
		GTEST_SKIP() << why;
	Input in(row.kind, row.input);
	const Result r = run(in, {.limit = row.limit});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, diagnostic("read", windows_program ? row.windows_error : row.error));
	EXPECT_EQ(r.status, 1);
	if (row.rest) {
		EXPECT_EQ(in.rest(), *row.rest);
	}
}

INSTANTIATE_TEST_SUITE_P(
	ByKind, ReadFailure,
	testing::Values(
		Unreadable{"closed", In::closed, "", EBADF, EINVAL, std::nullopt},
		Unreadable{"directory", In::directory, "", EISDIR, EINVAL, std::nullopt},
		Unreadable{"write_only", In::write_only, "", EBADF, EBADF, std::nullopt},
		Unreadable{"pipe_write_end", In::pipe_write_end, "", EBADF, EBADF, std::nullopt},
		Unreadable{"fifo_write_only", In::fifo_write_only, "", EBADF, EBADF, std::nullopt},
		Unreadable{"stalled_pipe_empty", In::stalled_pipe, "", EAGAIN, EAGAIN, ""},
		Unreadable{"stalled_pipe_after_digits", In::stalled_pipe, "12", EAGAIN, EAGAIN, ""},
		Unreadable{"datagram_nonblocking_empty", In::datagram_nonblocking, "", EAGAIN, 0,
			   ""},
		Unreadable{"datagram_message_past_64_kib", In::datagram, blanks(65534) + "21\n|",
			   EMSGSIZE, EMSGSIZE, blanks(65534) + "21\n"},
		Unreadable{"datagram_message_past_64_kib_then_more", In::datagram,
			   blanks(65535) + "21|7\n|", EMSGSIZE, 0, blanks(65535) + "21" + "7\n"},
		Unreadable{"seqpacket_message_past_64_kib", In::seqpacket, blanks(65534) + "21\n|",
			   EMSGSIZE, EMSGSIZE, blanks(65534) + "21\n"},
		Unreadable{"datagram_digits_past_64_kib", In::datagram,
			   "+19" + std::string(65536, '0') + "|", EMSGSIZE, EMSGSIZE,
			   "+19" + std::string(65536, '0')},
		Unreadable{"seqpacket_poll_denied_empty_message",
			   In::seqpacket,
			   "|4|",
			   EPERM,
			   0,
			   "4",
			   {"poll", EPERM}},
		Unreadable{"seqpacket_ioctl_denied_empty_message",
			   In::seqpacket,
			   "|4|",
			   EPERM,
			   0,
			   "4",
			   {"ioctl", EPERM}},
		// A peek of nothing moves a peek offset of 0 no further.
		Unreadable{"udp_refused", In::udp_refused, "", ECONNREFUSED, 0, std::nullopt}),
	[](const testing::TestParamInfo<Unreadable>& row) { return row.param.name; });

// A lost answer is reported, never passed off as success.  A reader gone
// away ends the program as it ends any filter, by SIGPIPE; with the signal
// ignored the lost answer is a write error like the others, which Windows,
// having no SIGPIPE, reports as EINVAL.  A file system that reports a lost
// write only when the file is closed, as NFS may, is heard with the errno
// it gives, even with no descriptor to spare.
struct LostAnswer {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	Out out;
	bool sigpipe_ignored;
	Limit limit;
	int status;
	int error; // 0: nothing on standard error
	int windows_error;
};

void PrintTo(const LostAnswer& row, std::ostream* os)
{
	*os << "status " << row.status << ", " << (row.error != 0 ? std::strerror(row.error) : "");
}

class WriteFailure : public testing::TestWithParam<LostAnswer> {};

TEST_P(WriteFailure, ReportedNeverPassedOff)
{
	const LostAnswer& row = GetParam();
	if (row.out == Out::full)
		if (const std::string why = no_full_device(); !why.empty())
			GTEST_SKIP() << why;
	if (row.out == Out::lost_on_close || row.out == Out::over_quota_on_close)
		if (const std::string& why = fault_fs->unavailable(); !why.empty())
			GTEST_SKIP() << why;
	const Input in(In::file, "21\n");
	const Result r = run(
		in, {.out = row.out, .sigpipe_ignored = row.sigpipe_ignored, .limit = row.limit});
	const int error = windows_program ? row.windows_error : row.error;
	EXPECT_EQ(r.err, error != 0 ? diagnostic("write", error) : "");
	EXPECT_EQ(r.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(
	ByOutput, WriteFailure,
	testing::Values(LostAnswer{"full_device", Out::full, false, {}, 1, ENOSPC, ENOSPC},
			LostAnswer{"closed", Out::closed, false, {}, 1, EBADF, EBADF},
			LostAnswer{"lost_when_closed", Out::lost_on_close, false, {}, 1, EIO, EIO},
			LostAnswer{"lost_when_closed_over_quota",
				   Out::over_quota_on_close,
				   false,
				   {},
				   1,
				   EDQUOT,
				   EDQUOT},
			LostAnswer{"lost_when_closed_no_descriptor_to_spare",
				   Out::lost_on_close,
				   false,
				   {"dup", EMFILE},
				   1,
				   EIO,
				   EIO},
			LostAnswer{"reader_gone_sigpipe_ignored",
				   Out::broken_pipe,
				   true,
				   {},
				   1,
				   EPIPE,
				   EINVAL},
			LostAnswer{"reader_gone_ends_by_signal",
				   Out::broken_pipe,
				   false,
				   {},
				   128 + SIGPIPE,
				   0,
				   0}),
	[](const testing::TestParamInfo<LostAnswer>& row) { return row.param.name; });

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

// With standard output and standard error closed, the line that tells of
// the lost answer has nowhere to go: not into the input, a FIFO open both
// ways, whose next reader gets what follows the number.
TEST(Diagnostics, NoneIntoTheInputWithStandardErrorClosed)
{
	Input in(In::fifo_both_ways, "7\n8\n");
	const Result r = run(in, {.out = Out::closed, .err_closed = true});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(in.rest(), "8\n");
}

// The calls a row may deny: their numbers on this machine and, on x86-64,
// for the 32-bit x86 programs that it runs too, where a socket call may go
// through socketcall instead.  An emulator makes this machine's calls for
// its program, poll among them as ppoll.
struct Call {
	const char* name;
	std::array<long, 2> numbers; // none where there are fewer
	std::array<long, 3> i386_numbers;
	long i386_socketcall;
	long request = -1; // the second argument that alone is denied, or none
};
constexpr long none = -1;
constexpr std::array<Call, 9> deniable{{
	{"getsockopt", {SYS_getsockopt, none}, {365, none, none}, SYS_GETSOCKOPT},
	{"dup", {SYS_dup, none}, {41, none, none}, none},
	{"lseek", {SYS_lseek, none}, {19, 140, none}, none},
	{"ioctl", {SYS_ioctl, none}, {54, none, none}, none},
	{"FIONREAD", {SYS_ioctl, none}, {54, none, none}, none, FIONREAD},
	{"tee", {SYS_tee, none}, {315, none, none}, none},
	{"splice", {SYS_splice, none}, {313, none, none}, none},
	{"vmsplice", {SYS_vmsplice, none}, {316, none, none}, none},
#ifdef SYS_poll
	{"poll", {SYS_poll, SYS_ppoll}, {168, 309, 414}, none},
#else
	{"poll", {SYS_ppoll, none}, {none, none, none}, none},
#endif
}};
#if defined(__x86_64__)
constexpr std::uint32_t this_machine = AUDIT_ARCH_X86_64;
constexpr std::uint32_t i386_machine = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr std::uint32_t this_machine = AUDIT_ARCH_AARCH64;
constexpr std::uint32_t i386_machine = 0;
#else
#error "no seccomp filter is written for this machine"
#endif

// A filter that fails the call with the errno, as made by this machine's
// programs and by its 32-bit x86 ones; each check of a number is followed
// by the denial it jumps to, and skips it otherwise.
std::vector<sock_filter> denying(const Call& call, std::uint32_t error)
{
	const auto word = [](long n) { return static_cast<std::uint32_t>(n); };
	const auto load = [](std::size_t at) {
		return sock_filter{static_cast<std::uint16_t>(BPF_LD | BPF_W | BPF_ABS), 0, 0,
				   static_cast<std::uint32_t>(at)};
	};
	const auto unless = [](std::uint32_t value, std::size_t skip) {
		return sock_filter{static_cast<std::uint16_t>(BPF_JMP | BPF_JEQ | BPF_K), 0,
				   static_cast<std::uint8_t>(skip), value};
	};
	const auto give = [](std::uint32_t action) {
		return sock_filter{static_cast<std::uint16_t>(BPF_RET | BPF_K), 0, 0, action};
	};
	const sock_filter allow = give(SECCOMP_RET_ALLOW);
	const sock_filter deny = give(SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA));
	// The second argument's low word, where a little-endian machine keeps it.
	const std::size_t request_at = offsetof(seccomp_data, args) + sizeof(std::uint64_t);
	const auto calls = [&](const auto& numbers) {
		std::vector<sock_filter> block;
		for (const long number : numbers)
			if (number != none && call.request == none)
				block.insert(block.end(), {load(offsetof(seccomp_data, nr)),
							   unless(word(number), 1), deny});
			else if (number != none)
				block.insert(block.end(),
					     {load(offsetof(seccomp_data, nr)),
					      unless(word(number), 3), load(request_at),
					      unless(word(call.request), 1), deny});
		return block;
	};
	std::vector<sock_filter> native = calls(call.numbers);
	native.push_back(allow);
	std::vector<sock_filter> i386 = calls(call.i386_numbers);
	if (call.i386_socketcall != none)
		i386.insert(i386.end(), {load(offsetof(seccomp_data, nr)), unless(102, 3),
					 load(offsetof(seccomp_data, args)),
					 unless(word(call.i386_socketcall), 1), deny});
	i386.push_back(allow);
	std::vector<sock_filter> filter{load(offsetof(seccomp_data, arch)),
					unless(this_machine, native.size())};
	filter.insert(filter.end(), native.begin(), native.end());
	// cppcheck-suppress knownConditionTrueFalse ; 0 where no 32-bit x86 program runs
	if (i386_machine != 0) {
		filter.push_back(unless(i386_machine, i386.size()));
		filter.insert(filter.end(), i386.begin(), i386.end());
	}
	filter.push_back(allow);
	return filter;
}

// e2e_test --limited CALL ERRNO STACK_KIB -- PROGRAM...: becomes PROGRAM
// with CALL failing with ERRNO (none for a CALL of -), for it and for an
// emulator that makes the call for it, and with a stack limit of
// STACK_KIB (none for 0, unlimited for -1).
[[noreturn]] void stop(const std::string& why)
{
	std::cerr << "e2e_test --limited: " << why << '\n';
	std::_Exit(125);
}

[[noreturn]] void exec_limited(char** argv)
{
	if (std::string_view(argv[5]) != "--")
		stop("usage: e2e_test --limited CALL ERRNO STACK_KIB -- PROGRAM...");
	if (const long kib = std::strtol(argv[4], nullptr, 10); kib != 0) {
		rlimit stack{};
		if (getrlimit(RLIMIT_STACK, &stack) != 0)
			stop(std::string("getrlimit: ") + std::strerror(errno));
		stack.rlim_cur = kib < 0 ? RLIM_INFINITY : static_cast<rlim_t>(kib) * 1024;
		if (setrlimit(RLIMIT_STACK, &stack) != 0)
			stop(std::string("setrlimit: ") + std::strerror(errno));
	}
	if (std::string_view(argv[2]) != "-") {
		const Call* call = nullptr;
		for (const Call& c : deniable)
			if (std::string_view(argv[2]) == c.name)
				call = &c;
		if (call == nullptr)
			stop(std::string("no call ") + argv[2]);
		const std::vector<sock_filter> filter = denying(
			*call, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
		const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
					 .filter = const_cast<sock_filter*>(filter.data())};
		if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
		    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
			stop(std::string("seccomp: ") + std::strerror(errno));
	}
	execv(argv[6], argv + 6);
	stop(std::string(argv[6]) + ": " + std::strerror(errno));
}

// The file system's mount stays this process's own: in a mount namespace
// of its own, made where the process may (as root, or root in a user
// namespace), whose mounts are private, so that no namespace that another
// process makes meanwhile gets a copy.  Only a process of one thread can
// move into a namespace.  Where / is no mount point (a chroot) the mount
// that holds /tmp is made private instead; where neither can be, the
// namespace shares its mounts as before, and the teardown stops the file
// system all the same.
void own_mount_namespace()
{
	if (unshare(CLONE_NEWNS) != 0)
		return;
	for (const char* top : {"/", "/tmp"})
		if (mount(nullptr, top, nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
			return;
}

// A row that skips (the machine lacks what it needs) says why, and the
// rest pass: the test passes, as in a distribution's build root.  Where
// every row must run, as on CI, PRIME_E2E_EVERY_ROW set to anything but
// empty or 0 makes a skipped row skip the whole test, which CTest then
// reports as not run.
bool every_row_must_run()
{
	const char* value = std::getenv("PRIME_E2E_EVERY_ROW");
	return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

} // namespace

// e2e_test [gtest options] [--windows] [LAUNCHER...] BINARY
int main(int argc, char** argv)
{
	if (argc > 6 && std::string_view(argv[1]) == "--limited")
		exec_limited(argv);
	own_mount_namespace();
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
	// A signal that ends the test (CI stopping it, Ctrl-C) kills the run
	// under way and unmounts the file system before the test ends by it.
	// Every thread but the one that waits for them has them blocked.
	sigset_t ending;
	sigemptyset(&ending);
	for (const int signal : {SIGHUP, SIGINT, SIGTERM})
		sigaddset(&ending, signal);
	pthread_sigmask(SIG_BLOCK, &ending, nullptr);
	FaultFs fs;
	// cppcheck-suppress danglingLifetime ; the tests all run before it goes
	fault_fs = &fs;
	std::thread([&fs, ending] {
		int signal = 0;
		if (sigwait(&ending, &signal) != 0)
			return;
		if (const pid_t pid = running; pid > 0)
			(void)kill(pid, SIGKILL);
		fs.abandon();
		std::_Exit(128 + signal);
	}).detach();
	// A skip never hides a failure.
	if (RUN_ALL_TESTS() != 0)
		return 1;
	if (const int skipped = testing::UnitTest::GetInstance()->skipped_test_count();
	    skipped > 0) {
		const bool fails = every_row_must_run();
		std::cout << skipped << " row(s) skipped, for what this machine lacks"
			  << (fails ? ": PRIME_E2E_EVERY_ROW is set, and the test reports itself "
				      "skipped"
				    : "")
			  << '\n';
		if (fails)
			return 77;
	}
	return 0;
}
