// SPDX-License-Identifier: ISC
//
// In-process proofs: ceil_sqrt against its exact integer definition for
// every non-negative int, where a process per value would cost a millisecond
// each, and at every value where its rounding could fail; failures that no
// real device gives on demand: a write or a read that fails with an I/O
// error, failures that leave no errno at all; and main on the process's own
// descriptors with none to spare.

#include "in_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <array>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr std::int64_t int_max = std::numeric_limits<int>::max();

// The smallest r with r * r >= a, found by integer steps alone.
std::int64_t exact_ceil_sqrt(std::int64_t a)
{
	auto r = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(a)));
	while (r * r < a)
		++r;
	while (r > 0 && (r - 1) * (r - 1) >= a)
		--r;
	return r;
}

struct Range {
	std::int64_t lo;
	std::int64_t hi;
};

struct Mismatches {
	std::int64_t count = 0;
	std::int64_t first = -1;
};

// Counts the a in [lo, hi] where ceil_sqrt is wrong, keeping the exact root
// up to date by integer steps as a rises.
Mismatches check_ceil_sqrt(Range range)
{
	Mismatches found;
	std::int64_t r = exact_ceil_sqrt(range.lo);
	for (std::int64_t a = range.lo; a <= range.hi; ++a) {
		if (r * r < a)
			++r;
		if (ceil_sqrt(static_cast<int>(a)) != r && found.count++ == 0)
			found.first = a;
	}
	return found;
}

TEST(CeilSqrt, ExactForEveryNonNegativeInt)
{
	constexpr std::int64_t parts = 8;
	std::vector<Mismatches> found(parts);
	std::vector<std::thread> workers;
	for (std::int64_t i = 0; i < parts; ++i) {
		const Range part{.lo = (int_max + 1) / parts * i,
				 .hi = (int_max + 1) / parts * (i + 1) - 1};
		workers.emplace_back([&found, i, part] {
			found[static_cast<std::size_t>(i)] = check_ceil_sqrt(part);
		});
	}
	for (auto& worker : workers)
		worker.join();
	for (const auto& part : found)
		EXPECT_EQ(part.count, 0) << "first wrong at " << part.first;
}

// The values where a rounded root can land on the wrong side of an integer:
// both sides of every perfect square, every value whose ceiling is the
// largest (46341), the limits, and the edges of the negatives.  Cheap
// enough for every target, emulated or not; the sweep above is for the
// machines that run it natively.
TEST(CeilSqrt, ExactWhereRoundingCanFail)
{
	Mismatches found;
	const auto expect = [&found](std::int64_t a, std::int64_t root) {
		if (ceil_sqrt(static_cast<int>(a)) != root && found.count++ == 0)
			found.first = a;
	};
	for (std::int64_t k = 1; k <= 46340; ++k) {
		expect(k * k - 1, k == 1 ? 0 : k);
		expect(k * k, k);
		expect(k * k + 1, k + 1);
	}
	for (std::int64_t a = 46340 * 46340 + 1; a <= int_max; ++a)
		expect(a, 46341);
	for (std::int64_t a = 1; a <= 1024; ++a) {
		expect(-a, -1);
		expect(-int_max - 2 + a, -1);
	}
	EXPECT_EQ(found.count, 0) << "first wrong at " << found.first;
}

// A device that takes bytes into its buffer and fails when they are
// flushed, as /dev/full does, leaving the given errno behind (or none, for
// a failure that no system call reported).  Flushing nothing succeeds, as
// it does on any real device.
class FullDevice : public std::streambuf {
public:
	explicit FullDevice(int errno_value) : error(errno_value) {}

protected:
	int_type overflow(int_type c) override
	{
		pending = true;
		return traits_type::not_eof(c);
	}
	int sync() override
	{
		if (!pending)
			return 0;
		if (error != 0)
			errno = error;
		return -1;
	}

private:
	int error;
	bool pending = false;
};

// Input that gives its bytes, leaves errno set all the same, as a C library
// call that succeeds may, and then fails to settle, as a read that failed
// after them does: with the given errno, or none.
class FailsAfter : public std::streambuf {
public:
	FailsAfter(std::string bytes, int errno_value, bool settles)
	    : text(std::move(bytes)), error(errno_value), fine(settles)
	{
	}

protected:
	int_type underflow() override
	{
		errno = EISDIR;
		if (given || text.empty())
			return traits_type::eof();
		given = true;
		setg(text.data(), text.data(), text.data() + text.size());
		return traits_type::to_int_type(text.front());
	}
	int sync() override
	{
		if (fine)
			return 0;
		if (error != 0)
			errno = error;
		return -1;
	}

private:
	std::string text;
	int error;
	bool fine;
	bool given = false;
};

// Standard error as the writes made to it, one string each.
class Writes : public std::streambuf {
public:
	std::vector<std::string> made;

protected:
	std::streamsize xsputn(const char* s, std::streamsize n) override
	{
		made.emplace_back(s, static_cast<std::size_t>(n));
		return n;
	}
	int_type overflow(int_type c) override
	{
		if (!traits_type::eq_int_type(c, traits_type::eof()))
			made.emplace_back(1, traits_type::to_char_type(c));
		return traits_type::not_eof(c);
	}
};

std::string line(const char* what, int error)
{
	return std::string("prime-number-solution: ") + what + " error" +
	       (error != 0 ? std::string(": ") + std::strerror(error) : "") + "\n";
}

// A failure is reported with the errno of the call that failed, and with
// none where no call said what went wrong, whatever errno held before: one
// line, in one write, and no answer.  A read that fails after digits gives
// no answer about them.
struct Failed {
	// cppcheck-suppress unusedStructMember ; read by the row's name
	const char* name;
	int write_error; // -1: the write succeeds
	int read_error;  // -1: the read succeeds
	std::string err;
	int status;
};

class Failure : public testing::TestWithParam<Failed> {};

TEST_P(Failure, OneLineOneWriteNoAnswer)
{
	const Failed& row = GetParam();
	FullDevice broken(row.write_error);
	FailsAfter input("7\n", row.read_error, row.read_error < 0);
	Writes err;
	std::stringbuf out;
	std::istream in(&input);
	std::ostream to(row.write_error < 0 ? static_cast<std::streambuf*>(&out) : &broken);
	std::ostream errors(&err);
	errno = ENOTDIR; // left over from before
	EXPECT_EQ(answer(in, to, errors), row.status);
	EXPECT_EQ(err.made, std::vector<std::string>{row.err});
	EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Streams, Failure,
			 testing::Values(Failed{"write_with_errno", EIO, -1, line("write", EIO), 1},
					 Failed{"write_without_errno", 0, -1, line("write", 0), 1},
					 Failed{"read_with_errno", -1, EIO, line("read", EIO), 1},
					 Failed{"read_without_errno", -1, 0, line("read", 0), 1}),
			 [](const testing::TestParamInfo<Failed>& row) { return row.param.name; });

#ifndef _WIN32
// Every descriptor taken, under a lowered limit, for as long as it lives.
class NoDescriptorsLeft {
public:
	NoDescriptorsLeft()
	{
		if (getrlimit(RLIMIT_NOFILE, &old) != 0)
			return;
		rlimit low = old;
		low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
		if (setrlimit(RLIMIT_NOFILE, &low) != 0)
			return;
		for (int fd = 0; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
			taken.push_back(fd);
		full = errno == EMFILE;
	}
	~NoDescriptorsLeft()
	{
		for (const int fd : taken)
			close(fd);
		(void)setrlimit(RLIMIT_NOFILE, &old);
	}
	NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
	NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;
	bool full = false;

private:
	rlimit old{};
	std::vector<int> taken;
};

// A file in memory holding the bytes.
int memory_file(const std::string& bytes)
{
	const int fd = memfd_create("prime-in-process", MFD_CLOEXEC);
	if (fd >= 0 &&
	    (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
	     lseek(fd, 0, SEEK_SET) != 0)) {
		close(fd);
		return -1;
	}
	return fd;
}

// What main did on the process's own descriptors: its status, what it
// wrote on output, and whether it closed standard output.
struct Ran {
	int status = -1;
	std::string out;
	bool closed = false;
	bool operator==(const Ran&) const = default;
};

void PrintTo(const Ran& ran, std::ostream* os)
{
	*os << "status " << ran.status << ", \"" << ran.out << "\""
	    << (ran.closed ? ", standard output closed" : "");
}

// Runs main with standard output on the given file, where every other
// descriptor is taken if none_to_spare.
Ran main_on(int output, bool none_to_spare)
{
	Ran ran;
	if (dup2(output, STDOUT_FILENO) != STDOUT_FILENO)
		return ran;
	if (none_to_spare) {
		const NoDescriptorsLeft none;
		ran.status = none.full ? prime_main() : -2;
	} else {
		ran.status = prime_main();
	}
	ran.closed = fcntl(STDOUT_FILENO, F_GETFD) < 0;
	std::array<char, 16> bytes{};
	const ssize_t length = pread(output, bytes.data(), bytes.size(), 0);
	ran.out.assign(bytes.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
	return ran;
}

// main answers from the process's own descriptors, twice on one file as
// two runs would, the second with no descriptor to spare: each sets the
// input back to just after its number, writes its answer and closes
// standard output, where a lost write is heard.  (UBSan checks a type the
// first time it meets it, and needs descriptors to do so: the first run
// gives it them.)  The test's own standard streams are put back afterwards.
TEST(Main, AnswersWithNoDescriptorToSpare)
{
	(void)std::fflush(stdout);
	const int saved_in = dup(STDIN_FILENO);
	const int saved_out = dup(STDOUT_FILENO);
	const int input = memory_file("21\n8\n");
	const std::array<int, 2> outputs{memory_file(""), memory_file("")};
	ASSERT_TRUE(saved_in >= 0 && saved_out >= 0 && input >= 0 && outputs[0] >= 0 &&
		    outputs[1] >= 0);
	ASSERT_EQ(dup2(input, STDIN_FILENO), STDIN_FILENO);
	const std::array<Ran, 2> ran{main_on(outputs[0], false), main_on(outputs[1], true)};
	const off_t left_at = lseek(input, 0, SEEK_CUR);
	const bool restored = dup2(saved_in, STDIN_FILENO) == STDIN_FILENO &&
			      dup2(saved_out, STDOUT_FILENO) == STDOUT_FILENO;
	for (const int fd : {saved_in, saved_out, input, outputs[0], outputs[1]})
		close(fd);
	ASSERT_TRUE(restored);
	const Ran answered{.status = 0, .out = "no\n", .closed = true};
	EXPECT_EQ(ran, (std::array<Ran, 2>{answered, answered}));
	EXPECT_EQ(left_at, 4);
}
#endif

} // namespace

// GoogleTest's own main would be one more unit to compile for every cross
// target, for these few lines.
int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	// A row that skipped (the machine lacks what it needs) is told to
	// CTest, which reports the test skipped, but only when none failed.
	if (RUN_ALL_TESTS() != 0)
		return 1;
	return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
