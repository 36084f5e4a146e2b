// SPDX-License-Identifier: ISC
//
// In-process proofs: ceil_sqrt against its exact integer definition for
// every non-negative int, where a process per value would cost a millisecond
// each, and at every value where its rounding could fail; and failures that
// no real device gives on demand: a write that fails with an I/O error,
// failures that leave no errno at all, and the check of the close with no
// descriptor to spare.

#include "in_process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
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

// Input that reads fine and leaves errno set all the same, as a C library
// call that succeeds may.
class LeavesErrno : public std::streambuf {
public:
	explicit LeavesErrno(std::string bytes) : text(std::move(bytes)) {}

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

private:
	std::string text;
	bool given = false;
};

std::string line(const char* what, int error)
{
	return std::string("prime-number-solution: ") + what + " error" +
	       (error != 0 ? std::string(": ") + std::strerror(error) : "") + "\n";
}

// A failure is reported with the errno of the call that failed, and with
// none where no call said what went wrong, whatever errno held before.
TEST(Failure, WriteWithErrno)
{
	InProcess program;
	FullDevice broken(EIO);
	const Outcome run = program.run("7\n", &broken);
	EXPECT_EQ(run.err, line("write", EIO));
	EXPECT_EQ(run.status, 1);
}

TEST(Failure, WriteWithoutErrno)
{
	InProcess program;
	FullDevice broken(0);
	LeavesErrno input("7\n");
	errno = ENOTDIR; // left over from before main
	program.read_from(&input);
	const Outcome run = program.run("", &broken);
	EXPECT_EQ(run.err, line("write", 0));
	EXPECT_EQ(run.status, 1);
}

#ifndef _WIN32
// The C stream under std::cin holds the read's failure.  Here it is made
// to hold one before main runs, by a read of a directory, and errno is
// set to something else: the line names no error.
TEST(Failure, ReadWithoutErrno)
{
	const int saved = dup(STDIN_FILENO);
	const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(saved, 0);
	ASSERT_GE(directory, 0);
	ASSERT_EQ(dup2(directory, STDIN_FILENO), STDIN_FILENO);
	(void)std::getc(stdin);
	ASSERT_NE(std::ferror(stdin), 0);
	ASSERT_EQ(dup2(saved, STDIN_FILENO), STDIN_FILENO);
	close(saved);
	close(directory);
	InProcess program;
	errno = ENOTDIR;
	const Outcome run = program.run("7\n");
	std::clearerr(stdin);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, line("read", 0));
	EXPECT_EQ(run.status, 1);
}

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

// The check of the close has a duplicate of standard output to close.  With
// no descriptor left for it, as under ulimit -n 3, standard output itself
// is closed, which hears a lost write all the same; the answer written
// stands.  The test's own standard output is put back afterwards.
TEST(Failure, NoDescriptorToSpareClosesStandardOutput)
{
	const int saved = dup(STDOUT_FILENO);
	ASSERT_GE(saved, 0);
	Outcome run;
	bool closed = false;
	{
		const NoDescriptorsLeft none;
		ASSERT_TRUE(none.full);
		InProcess program;
		run = program.run("21\n");
		closed = fcntl(STDOUT_FILENO, F_GETFD) < 0;
	}
	ASSERT_EQ(dup2(saved, STDOUT_FILENO), STDOUT_FILENO);
	close(saved);
	EXPECT_EQ(run.out, "no\n");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.status, 0);
	EXPECT_TRUE(closed);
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
