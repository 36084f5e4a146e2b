// SPDX-License-Identifier: ISC
//
// sieve_check LO HI: the program's own answer, run in process on every
// value from LO to HI written as decimal text, each answer checked against
// a sieve: "yes" exactly for the values of 3 or less and for the primes.  The exit
// status is 0 only when every answer was right.
//
// sieve_check --published: the sieve's own count of the primes up to 10^9 and
// up to 2^31 - 1, against the counts published independently of any code
// here.  A sieve that counts right, and no answer that differs from it, is
// the proof for every range checked.
//
// A range is cut into as many parts as the machine has cores, each checked
// in order on a thread of its own.

#include "in_process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t int_min = -2147483648;
constexpr std::int64_t int_max = 2147483647;
constexpr std::int64_t chunk = 1 << 16; // values sieved at once

struct Range {
	std::int64_t lo;
	std::int64_t hi;
	[[nodiscard]] std::int64_t size() const { return hi - lo + 1; }
};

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

std::string one_line(std::string text)
{
	for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
		text.replace(at, 1, "\\n");
	return text;
}

struct Tally {
	std::int64_t said_yes = 0;
	std::int64_t wrong = 0;
	std::string first_wrong;
};

// Every value of a part through answer.
Tally check_part(Range whole, const std::vector<std::int64_t>& primes)
{
	InProcess program;
	Tally tally;
	for (std::int64_t a = whole.lo; a <= whole.hi; a += chunk) {
		const Range part{.lo = a, .hi = std::min(whole.hi, a + chunk - 1)};
		const std::vector<bool> yes = expected_yes(part, primes);
		for (std::int64_t v = part.lo; v <= part.hi; ++v) {
			const bool expected = yes[static_cast<std::size_t>(v - part.lo)];
			const Outcome got = program.run(std::to_string(v) + "\n");
			tally.said_yes += got.out == "yes\n" ? 1 : 0;
			if (got.out == (expected ? "yes\n" : "no\n") && got.err.empty() &&
			    got.status == 0)
				continue;
			if (tally.wrong++ == 0)
				tally.first_wrong =
					std::to_string(v) + " gave \"" + one_line(got.out) +
					"\" on standard output, \"" + one_line(got.err) +
					"\" on standard error, status " +
					std::to_string(got.status);
		}
	}
	return tally;
}

// The cores this process may run on, which under taskset or a CI job's
// CPU mask are fewer than the machine has.
std::int64_t usable_cores()
{
	cpu_set_t mask;
	CPU_ZERO(&mask);
	if (sched_getaffinity(0, sizeof mask, &mask) == 0)
		return CPU_COUNT(&mask);
	return std::thread::hardware_concurrency();
}

// Every value of the range, its parts side by side; prints the counts and
// the first wrong answer.  True when none was wrong.
bool check(Range whole)
{
	const std::vector<std::int64_t> primes = small_primes();
	const std::int64_t parts = std::clamp<std::int64_t>(usable_cores(), 1, whole.size());
	std::vector<Tally> tallies(static_cast<std::size_t>(parts));
	std::vector<std::thread> threads;
	for (std::int64_t i = 0; i < parts; ++i) {
		const Range part{.lo = whole.lo + whole.size() * i / parts,
				 .hi = whole.lo + whole.size() * (i + 1) / parts - 1};
		threads.emplace_back([&tallies, &primes, i, part] {
			tallies[static_cast<std::size_t>(i)] = check_part(part, primes);
		});
	}
	Tally all;
	for (std::size_t i = 0; i < threads.size(); ++i) {
		threads[i].join();
		all.said_yes += tallies[i].said_yes;
		if (all.wrong == 0 && tallies[i].wrong != 0)
			all.first_wrong = tallies[i].first_wrong;
		all.wrong += tallies[i].wrong;
	}
	if (all.wrong != 0)
		std::printf("first wrong: %s\n", all.first_wrong.c_str());
	std::printf("%" PRId64 " values from %" PRId64 " to %" PRId64 ": %" PRId64
		    " \"yes\", %" PRId64 " wrong\n",
		    whole.size(), whole.lo, whole.hi, all.said_yes, all.wrong);
	return all.wrong == 0;
}

// Counts of primes published independently of any code here: pi(10^9) and
// pi(2^31), the primes from 2 to 2^31 - 1 (2^31 is even).
struct Published {
	// cppcheck-suppress unusedStructMember ; printed
	const char* name;
	std::int64_t hi;
	std::int64_t primes;
};
constexpr std::array<Published, 2> published{{
	{"pi(10^9)", 1000000000, 50847534},
	{"pi(2^31)", int_max, 105097565},
}};

bool counts()
{
	const std::vector<std::int64_t> primes = small_primes();
	std::array<std::int64_t, published.size()> found{};
	for (std::int64_t a = 2; a <= int_max; a += chunk) {
		const Range part{.lo = a, .hi = std::min(int_max, a + chunk - 1)};
		const std::vector<bool> yes = expected_yes(part, primes);
		for (std::int64_t v = part.lo; v <= part.hi; ++v) {
			if (!yes[static_cast<std::size_t>(v - part.lo)])
				continue;
			for (std::size_t i = 0; i < published.size(); ++i)
				found[i] += v <= published[i].hi ? 1 : 0;
		}
	}
	bool right = true;
	for (std::size_t i = 0; i < published.size(); ++i) {
		const bool same = found[i] == published[i].primes;
		std::printf("the sieve's primes from 2 to %" PRId64 ": %" PRId64 ", %s is %" PRId64
			    ": %s\n",
			    published[i].hi, found[i], published[i].name, published[i].primes,
			    same ? "right" : "WRONG");
		right = right && same;
	}
	return right;
}

[[noreturn]] void die(const std::string& what)
{
	(void)std::fprintf(stderr, "sieve_check: %s\n", what.c_str());
	std::exit(2);
}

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
	if (argc == 2 && std::strcmp(argv[1], "--published") == 0)
		return counts() ? 0 : 1;
	if (argc != 3)
		die("usage: sieve_check LO HI | sieve_check --published");
	const Range whole{.lo = number(argv[1]), .hi = number(argv[2])};
	if (whole.lo > whole.hi)
		die("LO is above HI");
	return check(whole) ? 0 : 1;
}
