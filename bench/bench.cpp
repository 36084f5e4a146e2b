// SPDX-License-Identifier: ISC
//
// bench [-r ROUNDS] [-b BATCH] [-c CPUS] [-i KIND:VALUE,...] [-x LABEL/LABEL]...
//       LABEL=PROGRAM...
//
// Times whole runs of the programs it is given, start to exit, each value
// fed as a line on a kind of standard input: file; pipe (filled, its writer
// gone, before the run); late-pipe (written, then closed, once the run
// sleeps waiting for it); terminal (a canonical pseudo-terminal, the line
// typed ahead); stream or datagram (a unix socket pair, the line sent and
// the writer gone).  By default 3 on each of them, and 2147483647 on a
// pipe.
//
// Each input is measured in ROUNDS rounds, and its rows are printed as soon
// as its rounds are done.  A round begins with fresh copies of every
// program, all made in the same way, flushed to the disk, at paths of one
// length: each starts from the same state of the page cache, with a stack
// laid out alike, and none from an inode that an earlier round warmed.  It
// runs each once, a run it drops, so that none pays for the first exec of
// its copy; then BATCH times, one run of each in turn, in an order drawn
// anew for every turn: a burst of other work on a shared machine falls on
// all of them alike.  A round's figure is the median of its runs, which a
// run that the machine stalled does not move; the rounds are the
// independent samples, since the runs of a round share where its copies
// lie in memory.
//
// For each input and program it prints the median time of a run; its ratio
// to the first program's on the same input, as the median of the rounds'
// ratios, with a distribution-free 95% interval for that median (from the
// order statistics, none under six rounds), the runs it stands for and the
// rounds in which it was the slower (and so for each pair that -x names,
// the first to the second); and, from five more runs under ptrace, the
// median peak resident memory (VmHWM) and minor page faults of a run, read
// at its exit stop, from after its exec: the rusage of a reaped child folds
// in what its parent held before the exec.  It never fails on a figure.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gnu/libc-version.h>
#include <iostream>
#include <numeric>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A signal that asked the benchmark to stop, acted on when the run under
// way is reaped.
volatile std::sig_atomic_t stopped_by = 0;

extern "C" void note_stop(int signal)
{
	stopped_by = signal;
}

// The scratch directory of the copies, which goes however the benchmark
// ends.
std::string scratch;

[[noreturn]] void die(const std::string& what)
{
	(void)std::fflush(stdout);
	std::cerr << "bench: " << what << '\n';
	std::error_code ignored;
	if (!scratch.empty())
		std::filesystem::remove_all(scratch, ignored);
	std::exit(1);
}

void check(bool ok, const std::string& what)
{
	if (!ok)
		die(what + ": " + std::strerror(errno));
}

enum class Kind { file, pipe, late_pipe, terminal, stream, datagram };
constexpr std::array<const char*, 6> kind_names{"file",     "pipe",   "late-pipe",
						"terminal", "stream", "datagram"};

struct Input {
	Kind kind;
	std::string value;
	std::string file; // a file holding the line, for a file
	[[nodiscard]] std::string name() const
	{
		return value + " " + kind_names.at(static_cast<std::size_t>(kind));
	}
};

// The one-letter state of a process, from /proc/PID/stat: after the
// command's name, which may hold spaces and parentheses itself.
char state(int stat)
{
	std::array<char, 512> text{};
	const ssize_t got = pread(stat, text.data(), text.size() - 1, 0);
	if (got <= 0)
		return 'X';
	const char* end = std::strrchr(text.data(), ')');
	return end != nullptr && end[1] == ' ' ? end[2] : 'X';
}

// Standard input for one run, holding the line: a file opened anew; a pipe
// or a socket pair whose writer has gone; a pipe whose writer waits for the
// run; or a terminal with the line typed ahead, its master open until the
// run has ended.
struct Prepared {
	int fd = -1;
	int master = -1;
	int writer = -1;
	std::string line;
	explicit Prepared(const Input& in) : line(in.value + "\n")
	{
		std::array<int, 2> ends{-1, -1};
		switch (in.kind) {
		case Kind::file:
			fd = open(in.file.c_str(), O_RDONLY | O_CLOEXEC);
			check(fd >= 0, in.file);
			return;
		case Kind::pipe:
		case Kind::late_pipe: check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2"); break;
		case Kind::stream:
			check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0,
			      "socketpair");
			break;
		case Kind::datagram:
			check(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends.data()) == 0,
			      "socketpair");
			break;
		case Kind::terminal: {
			master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
			check(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0,
			      "posix_openpt");
			fd = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
			check(fd >= 0, "the pseudo-terminal");
			termios mode{};
			check(tcgetattr(fd, &mode) == 0, "tcgetattr");
			mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
			check(tcsetattr(fd, TCSANOW, &mode) == 0, "tcsetattr");
			send(master);
			for (int queued = 0; ioctl(fd, FIONREAD, &queued) == 0 &&
					     static_cast<std::size_t>(queued) < line.size();)
				usleep(100);
			return;
		}
		}
		fd = ends[0];
		writer = ends[1];
		if (in.kind != Kind::late_pipe)
			send_and_close();
	}
	~Prepared()
	{
		close(fd);
		if (master >= 0)
			close(master);
		if (writer >= 0)
			close(writer);
	}
	Prepared(const Prepared&) = delete;
	Prepared& operator=(const Prepared&) = delete;

	// A late pipe's line, once the run no longer runs: asleep in the read,
	// or in a wait for input before it, since nothing else in a program's
	// start sleeps; or stopped, or gone, which its status will tell.  The
	// benchmark spins meanwhile, on another core where it has one, the
	// same for every program.
	void deliver(pid_t pid)
	{
		if (writer < 0)
			return;
		const std::string path = "/proc/" + std::to_string(pid) + "/stat";
		const int stat = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		check(stat >= 0, path);
		for (char now = 'R'; now == 'R' || now == 'D';)
			now = state(stat);
		close(stat);
		// A run that has gone is told by its status, not by this write.
		const ssize_t sent = write(writer, line.data(), line.size());
		(void)sent;
		close(writer);
		writer = -1;
	}

private:
	void send(int to) const
	{
		check(write(to, line.data(), line.size()) == static_cast<ssize_t>(line.size()),
		      "write");
	}
	void send_and_close()
	{
		send(writer);
		close(writer);
		writer = -1;
	}
};

struct Figures {
	std::vector<double> run_us;   // every timed run
	std::vector<double> round_us; // a figure a round
	std::vector<double> peak_kib;
	std::vector<double> faults;
};

struct Contender {
	std::string label;
	std::string program; // the original
	std::string copy;    // this round's
	Figures figures;     // on the input being measured
};

int reaped(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		check(errno == EINTR, "waitpid");
		if (stopped_by != 0)
			(void)kill(pid, SIGKILL);
	}
	if (stopped_by != 0)
		die(std::string("stopped by ") + strsignal(stopped_by));
	return status;
}

// One run, timed from the spawn to the reaping.  The benchmark ignores
// SIGPIPE, lest a run that ends before its late pipe is written end it
// too; the run itself has the default.
double run(const Contender& c, const Input& in)
{
	Prepared input(in);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, input.fd, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t piped;
	sigemptyset(&piped);
	sigaddset(&piped, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &piped);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
	std::string name = c.copy;
	std::array<char*, 2> argv{name.data(), nullptr};
	pid_t pid = 0;
	const auto start = std::chrono::steady_clock::now();
	const int spawned =
		posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (spawned != 0)
		die(c.label + ": " + std::strerror(spawned));
	input.deliver(pid);
	const int status = reaped(pid);
	const std::chrono::duration<double, std::micro> spent =
		std::chrono::steady_clock::now() - start;
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		die(c.label + " failed on " + in.name());
	return spent.count();
}

std::string slurp(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The minor faults field of /proc/PID/stat, the eighth after the command's
// name.
double minor_faults(pid_t pid)
{
	const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
	std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 1, stat.size())));
	std::string field;
	for (int i = 0; i < 8; ++i)
		fields >> field;
	return std::strtod(field.c_str(), nullptr);
}

double peak_kib(pid_t pid)
{
	std::istringstream lines(slurp("/proc/" + std::to_string(pid) + "/status"));
	for (std::string line; std::getline(lines, line);)
		if (line.starts_with("VmHWM:"))
			return std::strtod(line.c_str() + 6, nullptr);
	return 0;
}

// One run under ptrace, stopped after its exec and at its exit, where its
// address space is still whole.
void traced_run(const Contender& c, const Input& in, Figures& into)
{
	Prepared input(in);
	const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	check(null >= 0, "/dev/null");
	const pid_t pid = fork();
	check(pid >= 0, "fork");
	if (pid == 0) {
		(void)std::signal(SIGPIPE, SIG_DFL);
		if (dup2(input.fd, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
		    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
			_exit(126);
		execl(c.copy.c_str(), c.copy.c_str(), nullptr);
		_exit(127);
	}
	close(null);
	int status = reaped(pid);
	if (!WIFSTOPPED(status))
		die(c.label + ": ptrace refused");
	const double before = minor_faults(pid);
	(void)ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
	(void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	input.deliver(pid);
	for (;;) {
		status = reaped(pid);
		if (!WIFSTOPPED(status))
			die(c.label + ": ended without stopping at its exit");
		if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
			break;
		(void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	}
	into.peak_kib.push_back(peak_kib(pid));
	into.faults.push_back(minor_faults(pid) - before);
	(void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	status = reaped(pid);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		die(c.label + " failed under ptrace on " + in.name());
}

double quantile(std::vector<double> values, double p)
{
	std::sort(values.begin(), values.end());
	const double at = p * static_cast<double>(values.size() - 1);
	const auto low = static_cast<std::size_t>(at);
	const std::size_t high = std::min(low + 1, values.size() - 1);
	return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

double median(const std::vector<double>& values)
{
	return values.empty() ? NAN : quantile(values, 0.5);
}

// The rank k, from 1, of the sorted values such that the k-th and the
// (n + 1 - k)-th hold the median between them at least 95% of the time,
// whatever the values' distribution: the largest k with P(B < k) at most
// 2.5%, B binomial of n draws at one half.  0 where none does, under six.
std::size_t interval_rank(std::size_t n)
{
	// P(B = k), through logarithms: 2^-n underflows past a thousand rounds.
	const auto draws = static_cast<double>(n);
	const auto chance = [draws](std::size_t k) {
		const auto hits = static_cast<double>(k);
		return std::exp(std::lgamma(draws + 1) - std::lgamma(hits + 1) -
				std::lgamma(draws - hits + 1) - draws * std::log(2.0));
	};
	double below = 0; // P(B < k)
	std::size_t k = 0;
	while (k < n / 2 && below + chance(k) <= 0.025)
		below += chance(k++);
	return k;
}

std::vector<std::string> split(const std::string& list, char by = ',')
{
	std::vector<std::string> items;
	std::stringstream in(list);
	for (std::string item; std::getline(in, item, by);)
		items.push_back(item);
	return items;
}

// A's ratio to B, round by round: the median, its 95% interval, the runs
// behind it, and the rounds in which A was the slower.
std::string ratio(const Figures& a, const Figures& b)
{
	std::vector<double> ratios;
	for (std::size_t r = 0; r < a.round_us.size(); ++r)
		ratios.push_back(a.round_us[r] / b.round_us[r]);
	std::sort(ratios.begin(), ratios.end());
	const auto slower =
		std::count_if(ratios.begin(), ratios.end(), [](double x) { return x > 1; });
	std::array<char, 32> interval{"under 6 rounds"};
	if (const std::size_t k = interval_rank(ratios.size()); k > 0)
		(void)std::snprintf(interval.data(), interval.size(), "[%.3f, %.3f]", ratios[k - 1],
				    ratios[ratios.size() - k]);
	std::array<char, 96> text{};
	(void)std::snprintf(text.data(), text.size(), "%.3f | %s | %zu | %ld/%zu", median(ratios),
			    interval.data(), a.run_us.size(), static_cast<long>(slower),
			    ratios.size());
	return text.data();
}

int count(const char* text)
{
	char* end = nullptr;
	const long value = std::strtol(text, &end, 10);
	if (*end != '\0' || value < 1 || value > 100000)
		die(std::string("not a count: ") + text);
	return static_cast<int>(value);
}

// Pins the benchmark, and every run it times, to cores written as taskset
// -c takes them: 0-3,12.
void pin(const std::string& list)
{
	cpu_set_t cores;
	CPU_ZERO(&cores);
	for (const std::string& item : split(list)) {
		char* end = nullptr;
		const long from = std::strtol(item.c_str(), &end, 10);
		const long to = *end == '-' ? std::strtol(end + 1, &end, 10) : from;
		if (*end != '\0')
			die("not a list of cores: " + list);
		for (long cpu = from; cpu <= to && cpu >= 0 && cpu < CPU_SETSIZE; ++cpu)
			CPU_SET(static_cast<std::size_t>(cpu), &cores);
	}
	check(CPU_COUNT(&cores) > 0 && sched_setaffinity(0, sizeof cores, &cores) == 0,
	      "cannot pin to cores " + list);
}

// The value of the first line of /proc/cpuinfo that names the key.
std::string cpuinfo(const std::string& key)
{
	std::ifstream lines("/proc/cpuinfo");
	for (std::string line; std::getline(lines, line);)
		if (line.starts_with(key))
			return line.substr(std::min(line.find(':') + 2, line.size()));
	return "";
}

// The cores it may run on, as taskset -c names them, pinned or not.
std::string allowed_cores()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof set, &set) != 0)
		return "?";
	std::string list;
	for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
		if (!CPU_ISSET(static_cast<std::size_t>(cpu), &set))
			continue;
		int last = cpu;
		while (last + 1 < CPU_SETSIZE &&
		       CPU_ISSET(static_cast<std::size_t>(last + 1), &set))
			++last;
		list.append(list.empty() ? "" : ",").append(std::to_string(cpu));
		if (last > cpu)
			list.append("-").append(std::to_string(last));
		cpu = last;
	}
	return list;
}

// Where and how the figures were taken, so that a table pasted elsewhere
// says it.
void describe(bool pinned, int rounds, int batch)
{
	std::array<char, 32> date{};
	const std::time_t now = std::time(nullptr);
	std::tm utc{};
	(void)std::strftime(date.data(), date.size(), "%Y-%m-%d %H:%M UTC", gmtime_r(&now, &utc));
	utsname system{};
	(void)uname(&system);
	std::printf("%s, %s, %ld cores online, %s %s, glibc %s\n", date.data(),
		    cpuinfo("model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN), system.sysname,
		    system.release, gnu_get_libc_version());
	std::printf("%s %s; load average at the start %s\n",
		    pinned ? "pinned to" : "not pinned, on", allowed_cores().c_str(),
		    slurp("/proc/loadavg").substr(0, 14).c_str());
	std::printf("%d round%s of each input, each on fresh copies, their first runs dropped, "
		    "then %d runs of each program, one of each in turn\n\n",
		    rounds, rounds == 1 ? "" : "s", batch);
}

struct Options {
	int rounds = 101;
	int batch = 20;
	std::string cores;
	std::string inputs = "file:3,pipe:3,late-pipe:3,terminal:3,stream:3,datagram:3,"
			     "pipe:2147483647";
	std::vector<std::vector<std::string>> pairs;
};

Options options(int argc, char** argv)
{
	Options chosen;
	for (int opt = 0; (opt = getopt(argc, argv, "r:b:c:i:x:")) != -1;) {
		switch (opt) {
		case 'r': chosen.rounds = count(optarg); break;
		case 'b': chosen.batch = count(optarg); break;
		case 'c': chosen.cores = optarg; break;
		case 'i': chosen.inputs = optarg; break;
		case 'x':
			chosen.pairs.push_back(split(optarg, '/'));
			if (chosen.pairs.back().size() != 2)
				die(std::string("not LABEL/LABEL: ") + optarg);
			break;
		default:
			die("usage: bench [-r ROUNDS] [-b BATCH] [-c CPUS] [-i KIND:VALUE,...] "
			    "[-x LABEL/LABEL]... LABEL=PROGRAM...");
		}
	}
	if (optind == argc)
		die("no program to time");
	return chosen;
}

std::vector<Input> make_inputs(const std::string& list)
{
	std::vector<Input> inputs;
	for (const std::string& item : split(list)) {
		const std::size_t colon = item.find(':');
		const auto* name =
			std::find(kind_names.begin(), kind_names.end(), item.substr(0, colon));
		if (colon == std::string::npos || name == kind_names.end())
			die("not KIND:VALUE, a kind one of file, pipe, late-pipe, terminal, "
			    "stream, datagram: " +
			    item);
		const std::string value = item.substr(colon + 1);
		std::string file = scratch;
		file.append("/").append(value);
		std::ofstream(file) << value << '\n';
		inputs.push_back({static_cast<Kind>(name - kind_names.begin()), value, file});
	}
	return inputs;
}

std::vector<Contender> contenders(char** labelled)
{
	std::vector<Contender> all;
	for (char** argument = labelled; *argument != nullptr; ++argument) {
		const std::string text = *argument;
		const std::size_t equals = text.find('=');
		if (equals == std::string::npos || equals == 0)
			die("not LABEL=PROGRAM: " + text);
		all.push_back({text.substr(0, equals), text.substr(equals + 1), "", {}});
	}
	return all;
}

// A copy of the program, new for the round, made by reading and writing it
// and flushed, its pages left clean in the page cache as every other's.
// Every copy's path is as long as every other's: the kernel puts it on the
// new stack twice, as the name executed and as argv[0], and its length
// moves everything below it, which alone can make a run faster or slower.
std::string fresh_copy(const std::string& program, const std::string& as)
{
	const int from = open(program.c_str(), O_RDONLY | O_CLOEXEC);
	check(from >= 0, program);
	const int to = open(as.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
	check(to >= 0, as);
	std::array<char, 65536> block{};
	for (ssize_t got = 0; (got = read(from, block.data(), block.size())) != 0;) {
		check(got > 0, program);
		check(write(to, block.data(), static_cast<std::size_t>(got)) == got, as);
	}
	check(fdatasync(to) == 0 && close(to) == 0, as);
	close(from);
	return as;
}

// Every round of one input: fresh copies, a dropped run of each, then the
// batch's turns, each program once a turn in an order drawn anew; then the
// runs under ptrace, on the last round's copies.
void measure(std::vector<Contender>& all, const Input& in, const Options& chosen,
	     std::mt19937& draw)
{
	std::vector<std::size_t> order(all.size());
	std::iota(order.begin(), order.end(), 0);
	for (Contender& c : all)
		c.figures = {};
	for (int round = 0; round < chosen.rounds; ++round) {
		std::shuffle(order.begin(), order.end(), draw);
		for (const std::size_t c : order) {
			std::array<char, 16> name{};
			(void)std::snprintf(name.data(), name.size(), "/copy-%03zu", c);
			const std::string as = scratch + name.data();
			if (!all[c].copy.empty())
				check(unlink(all[c].copy.c_str()) == 0, all[c].copy);
			all[c].copy = fresh_copy(all[c].program, as);
		}
		std::shuffle(order.begin(), order.end(), draw);
		for (const std::size_t c : order)
			(void)run(all[c], in);
		std::vector<std::vector<double>> runs(all.size());
		for (int turn = 0; turn < chosen.batch; ++turn) {
			std::shuffle(order.begin(), order.end(), draw);
			for (const std::size_t c : order)
				runs[c].push_back(run(all[c], in));
		}
		for (std::size_t c = 0; c < all.size(); ++c) {
			Figures& f = all[c].figures;
			f.round_us.push_back(median(runs[c]));
			f.run_us.insert(f.run_us.end(), runs[c].begin(), runs[c].end());
		}
	}
	for (Contender& c : all)
		for (int n = 0; n < 5; ++n)
			traced_run(c, in, c.figures);
}

void print_header(const std::vector<Contender>& all)
{
	std::printf("| input | program | median | to %s | 95%% interval | runs | slower in | "
		    "peak RSS | faults |\n|---|---|--:|--:|--:|--:|--:|--:|--:|\n",
		    all.front().label.c_str());
}

void print_rows(const std::vector<Contender>& all, const Input& in, const Options& chosen)
{
	const std::string name = in.name();
	for (const Contender& c : all) {
		const Figures& f = c.figures;
		std::printf("| %s | %s | %.1f us | %s | %.0f KiB | %.0f |\n", name.c_str(),
			    c.label.c_str(), median(f.run_us),
			    ratio(f, all.front().figures).c_str(), median(f.peak_kib),
			    median(f.faults));
	}
	const auto named = [&all](const std::string& label) -> const Contender& {
		for (const Contender& c : all)
			if (c.label == label)
				return c;
		die("no program " + label);
	};
	for (const auto& pair : chosen.pairs)
		std::printf("| %s | %s / %s | | %s | | |\n", name.c_str(), pair[0].c_str(),
			    pair[1].c_str(),
			    ratio(named(pair[0]).figures, named(pair[1]).figures).c_str());
}

} // namespace

int main(int argc, char** argv)
{
	const Options chosen = options(argc, argv);
	std::vector<Contender> all = contenders(argv + optind);
	for (const auto& pair : chosen.pairs)
		for (const std::string& label : pair)
			if (std::none_of(all.begin(), all.end(),
					 [&label](const Contender& c) { return c.label == label; }))
				die("no program " + label);
	// A row is worth having the moment it is measured, whatever stops the
	// benchmark later.
	(void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
	for (const int signal : {SIGHUP, SIGINT, SIGTERM})
		(void)std::signal(signal, note_stop);
	(void)std::signal(SIGPIPE, SIG_IGN);
	if (!chosen.cores.empty())
		pin(chosen.cores);
	std::array<char, 32> dir{"/tmp/prime-bench-XXXXXX"};
	check(mkdtemp(dir.data()) != nullptr, "mkdtemp");
	scratch = dir.data();
	const std::vector<Input> inputs = make_inputs(chosen.inputs);
	describe(!chosen.cores.empty(), chosen.rounds, chosen.batch);
	print_header(all);
	std::mt19937 draw(std::random_device{}());
	for (const Input& in : inputs) {
		measure(all, in, chosen, draw);
		print_rows(all, in, chosen);
	}
	std::error_code ignored;
	std::filesystem::remove_all(scratch, ignored);
	return 0;
}
