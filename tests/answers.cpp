// SPDX-License-Identifier: ISC
//
// answers [--jobs N] [LO HI]: the program's own main, run in process on every
// value from LO to HI (by default every int there is) written as decimal
// text, each answer checked against a sieve: "yes" exactly for the values of
// 3 or less and for the primes.
//
// main reads the process's one std::cin, so the range is cut into slices that
// forked workers check, N at a time (by default one per core).  The summary
// also checks the published prime counts for the ranges it covers whole, which
// do not depend on our sieve.  The exit status is 0 only when every answer was
// right.

#include "in_process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t int_min = -2147483648;
constexpr std::int64_t int_max = 2147483647;
constexpr std::int64_t chunk = 1 << 16; // values sieved at once and reported on

// Counts of primes published independently of any code here: pi(10^9) and
// pi(2^31), the values 2 to 2^31 - 1 (2^31 is even).
struct Published {
	// cppcheck-suppress unusedStructMember ; read in the summary
	const char* name;
	std::int64_t hi;
	std::int64_t primes;
};
constexpr std::array<Published, 2> published{{
	{"pi(10^9)", 1000000000, 50847534},
	{"pi(2^31)", int_max, 105097565},
}};

struct Range {
	std::int64_t lo;
	std::int64_t hi;
	[[nodiscard]] std::int64_t size() const { return hi - lo + 1; }
};

// What a worker sends back, after each chunk and once more at the end: small
// enough for one atomic write to a pipe.
struct Report {
	std::int64_t values = 0; // checked so far in the slice
	double work = 0;         // their estimated cost, as counted by work()
	std::int64_t yes = 0;
	std::int64_t wrong = 0;
	std::int64_t first_wrong = 0;
	std::array<char, 8> first_output{}; // what main wrote for it
	int first_status = 0;
	bool done = false;
};

// The estimated cost of running main on the values of a range, in units of
// one trial division.  Each run costs about as much as 350 divisions
// wherever it is (a microsecond against 3 ns, measured on whole runs here);
// above 3 a prime near v costs sqrt(v) divisions and one value in ln v is
// prime, and the composites add about 2.24 / ln v of that again, from those
// whose smallest divisor is large.  Whole-range runs spend most of their
// time on the values near 2^31, so slices cut by count would be far from
// equal.
double work(Range r)
{
	constexpr double per_run = 350;
	double total = per_run * static_cast<double>(r.size());
	const std::int64_t lo = std::max<std::int64_t>(r.lo, 4);
	for (std::int64_t a = lo; a <= r.hi; a += chunk) {
		const std::int64_t b = std::min(r.hi, a + chunk - 1);
		const double mid = (static_cast<double>(a) + static_cast<double>(b)) / 2;
		const double ln = std::log(mid);
		total += static_cast<double>(b - a + 1) * std::sqrt(mid) / ln * (1 + 2.24 / ln);
	}
	return total;
}

// Cuts the range into about count slices of equal work, never across 2 or
// just past the end of a published count, so that each slice's "yes" answers
// fall wholly inside or outside every published range.
std::vector<Range> slices(Range whole, int count)
{
	std::vector<std::int64_t> cuts{2};
	for (const auto& p : published)
		cuts.push_back(p.hi + 1);
	const double share = work(whole) / count;
	std::vector<Range> out;
	Range current{.lo = whole.lo, .hi = whole.lo - 1};
	double so_far = 0;
	while (current.hi < whole.hi) {
		std::int64_t end = std::min(whole.hi, current.hi + chunk);
		for (const std::int64_t cut : cuts)
			if (cut > current.hi + 1 && cut <= end)
				end = cut - 1;
		so_far += work({.lo = current.hi + 1, .hi = end});
		current.hi = end;
		const bool at_cut = std::find(cuts.begin(), cuts.end(), end + 1) != cuts.end();
		if (so_far >= share || at_cut || end == whole.hi) {
			out.push_back(current);
			current = {.lo = end + 1, .hi = end};
			so_far = 0;
		}
	}
	return out;
}

// The primes up to the root of the largest int, to sieve any chunk with.
std::vector<std::int64_t> small_primes()
{
	constexpr std::int64_t limit = 46341;
	std::vector<bool> composite(limit + 1, false);
	std::vector<std::int64_t> primes;
	for (std::int64_t p = 2; p <= limit; ++p) {
		if (composite[static_cast<std::size_t>(p)])
			continue;
		primes.push_back(p);
		for (std::int64_t m = p * p; m <= limit; m += p)
			composite[static_cast<std::size_t>(m)] = true;
	}
	return primes;
}

// Whether each value of r is answered "yes" by the definition: 3 or less, or
// prime.  Only multiples of a prime from its square up are struck, so
// nothing of 3 or less ever is.
std::vector<bool> expected_yes(Range r, const std::vector<std::int64_t>& primes)
{
	std::vector<bool> yes(static_cast<std::size_t>(r.size()), true);
	for (const std::int64_t p : primes) {
		if (p * p > r.hi)
			break;
		for (std::int64_t m =
			     std::max(p * p, (std::max<std::int64_t>(r.lo, 0) + p - 1) / p * p);
		     m <= r.hi; m += p)
			yes[static_cast<std::size_t>(m - r.lo)] = false;
	}
	return yes;
}

// A worker: checks every value of the slice, reporting after each chunk.
[[noreturn]] void check(Range slice, int out)
{
	const std::vector<std::int64_t> primes = small_primes();
	InProcess program;
	Report report;
	const auto send = [&report, out] {
		if (write(out, &report, sizeof report) != sizeof report)
			_exit(3);
	};
	for (std::int64_t a = slice.lo; a <= slice.hi; a += chunk) {
		const Range part{.lo = a, .hi = std::min(slice.hi, a + chunk - 1)};
		const std::vector<bool> yes = expected_yes(part, primes);
		for (std::int64_t v = part.lo; v <= part.hi; ++v) {
			const bool expected = yes[static_cast<std::size_t>(v - part.lo)];
			const Outcome got = program.run(std::to_string(v) + "\n");
			const bool said_yes = got.out == "yes\n";
			report.yes += said_yes ? 1 : 0;
			if (got.out != (expected ? "yes\n" : "no\n") || !got.err.empty() ||
			    got.status != 0) {
				if (report.wrong++ == 0) {
					report.first_wrong = v;
					report.first_status = got.status;
					got.out.copy(report.first_output.data(),
						     report.first_output.size() - 1);
				}
			}
		}
		report.values += part.size();
		report.work += work(part);
		send();
	}
	report.done = true;
	send();
	_exit(0);
}

int cores()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof set, &set) == 0)
		return CPU_COUNT(&set);
	return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

std::string duration(double seconds)
{
	const auto s = static_cast<long>(seconds);
	std::array<char, 32> text{};
	if (s >= 3600)
		(void)std::snprintf(text.data(), text.size(), "%ldh%02ldm", s / 3600, s / 60 % 60);
	else
		(void)std::snprintf(text.data(), text.size(), "%ldm%02lds", s / 60, s % 60);
	return text.data();
}

[[noreturn]] void die(const std::string& what)
{
	(void)std::fprintf(stderr, "answers: %s\n", what.c_str());
	std::exit(2);
}

// The workers: at most jobs of them at a time, each on the next slice.
class Pool {
public:
	Pool(Range range, int at_once)
	    : whole(range), parts(slices(range, at_once * 16)), total_work(work(range)),
	      reports(parts.size()), jobs(at_once), terminal(isatty(STDERR_FILENO) != 0)
	{
	}

	// Runs every slice; false when a worker failed.
	bool run()
	{
		(void)std::fprintf(stderr, "answers: %lld to %lld, %zu slices, %d at a time\n",
				   static_cast<long long>(whole.lo),
				   static_cast<long long>(whole.hi), parts.size(), jobs);
		auto last_line = start;
		while (next < parts.size() || !running.empty()) {
			while (std::cmp_less(running.size(), jobs) && next < parts.size())
				spawn();
			collect();
			if (const auto now = Clock::now();
			    now - last_line >= std::chrono::seconds(terminal ? 1 : 5)) {
				progress(false);
				last_line = now;
			}
		}
		progress(true);
		return !failed;
	}

	// Every answer, then the published counts that the range covers whole;
	// false when any of them is wrong.
	[[nodiscard]] bool summary() const
	{
		std::int64_t yes = 0;
		std::int64_t wrong = 0;
		const Report* first = nullptr;
		for (const auto& r : reports) {
			yes += r.yes;
			wrong += r.wrong;
			if (first == nullptr && r.wrong > 0)
				first = &r;
		}
		std::printf("%lld values from %lld to %lld: %lld \"yes\", %lld wrong\n",
			    static_cast<long long>(whole.size()), static_cast<long long>(whole.lo),
			    static_cast<long long>(whole.hi), static_cast<long long>(yes),
			    static_cast<long long>(wrong));
		if (first != nullptr) {
			std::string output = first->first_output.data();
			if (const auto end = output.find('\n'); end != std::string::npos)
				output.replace(end, 1, "\\n");
			std::printf("first wrong: %lld gave \"%s\" (status %d)\n",
				    static_cast<long long>(first->first_wrong), output.c_str(),
				    first->first_status);
		}
		bool right = first == nullptr;
		for (const auto& p : published) {
			if (whole.lo > 2 || whole.hi < p.hi)
				continue;
			std::int64_t count = 0;
			for (std::size_t i = 0; i < parts.size(); ++i)
				if (parts[i].lo >= 2 && parts[i].hi <= p.hi)
					count += reports[i].yes;
			std::printf("\"yes\" for 2 to %lld: %lld, %s is %lld: %s\n",
				    static_cast<long long>(p.hi), static_cast<long long>(count),
				    p.name, static_cast<long long>(p.primes),
				    count == p.primes ? "right" : "WRONG");
			right = right && count == p.primes;
		}
		return right;
	}

private:
	struct Worker {
		pid_t pid;
		int in;
		std::size_t slice;
		Report last;
	};

	void spawn()
	{
		std::array<int, 2> ends{};
		if (pipe2(ends.data(), O_CLOEXEC) != 0)
			die(std::string("pipe: ") + std::strerror(errno));
		const pid_t pid = fork();
		if (pid < 0)
			die(std::string("fork: ") + std::strerror(errno));
		if (pid == 0)
			check(parts[next], ends[1]);
		close(ends[1]);
		running.push_back({.pid = pid, .in = ends[0], .slice = next++, .last = {}});
	}

	// Takes the reports that have come in within a second; a worker whose
	// pipe has ended has exited, and must have said it was done.
	void collect()
	{
		std::vector<pollfd> fds;
		fds.reserve(running.size());
		for (const auto& w : running)
			fds.push_back({.fd = w.in, .events = POLLIN, .revents = 0});
		if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
			die(std::string("poll: ") + std::strerror(errno));
		for (std::size_t i = running.size(); i-- > 0;) {
			if (fds[i].revents == 0)
				continue;
			Worker& w = running[i];
			Report report;
			if (read(w.in, &report, sizeof report) == sizeof report) {
				w.last = report;
				continue;
			}
			int status = 0;
			while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
			}
			if (!w.last.done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
				(void)std::fprintf(stderr,
						   "\nanswers: the worker on %lld to %lld failed\n",
						   static_cast<long long>(parts[w.slice].lo),
						   static_cast<long long>(parts[w.slice].hi));
				failed = true;
			}
			reports[w.slice] = w.last;
			close(w.in);
			running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
		}
	}

	// Values done, the share of the work done, the rate, and the time left,
	// estimated from the work rather than from the count of values.
	void progress(bool final) const
	{
		std::int64_t values = 0;
		double done = 0;
		for (const auto& r : reports) {
			values += r.values;
			done += r.work;
		}
		for (const auto& w : running) {
			values += w.last.values;
			done += w.last.work;
		}
		const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
		const double left = done > 0 ? elapsed * (total_work - done) / done : 0;
		(void)std::fprintf(
			stderr, "%s%lld of %lld values, %.1f%% of the work, %.3g values/s, %s %s%s",
			terminal ? "\r" : "", static_cast<long long>(values),
			static_cast<long long>(whole.size()), 100 * done / total_work,
			elapsed > 0 ? static_cast<double>(values) / elapsed : 0.0,
			final ? "took" : "left", duration(final ? elapsed : left).c_str(),
			terminal && !final ? "\033[K" : "\n");
	}

	Range whole;
	std::vector<Range> parts;
	double total_work;
	std::vector<Report> reports;
	int jobs;
	bool terminal;
	std::vector<Worker> running;
	std::size_t next = 0;
	bool failed = false;
	Clock::time_point start = Clock::now();
};

std::int64_t number(const char* text)
{
	errno = 0;
	char* end = nullptr;
	const long long value = std::strtoll(text, &end, 10);
	if (errno != 0 || end == text || *end != '\0' || value < int_min || value > int_max)
		die(std::string("not an int: ") + text);
	return value;
}

} // namespace

int main(int argc, char** argv)
{
	int jobs = cores();
	std::vector<const char*> bounds;
	for (int i = 1; i < argc; ++i) {
		if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
			jobs = static_cast<int>(
				std::clamp<std::int64_t>(number(argv[++i]), 1, 1024));
		else
			bounds.push_back(argv[i]);
	}
	if (!bounds.empty() && bounds.size() != 2)
		die("usage: answers [--jobs N] [LO HI]");
	const Range whole = bounds.empty()
				    ? Range{.lo = int_min, .hi = int_max}
				    : Range{.lo = number(bounds[0]), .hi = number(bounds[1])};
	if (whole.lo > whole.hi)
		die("LO is above HI");
	Pool pool(whole, jobs);
	const bool ran = pool.run();
	const bool right = pool.summary();
	return ran && right ? 0 : 1;
}
