// End-to-end contract of the program, through its real interface: bytes on
// standard input, the exact standard output and standard error, the exit
// status.  The binary under test is the first argument, so the same tables
// run against the test build and against the release build users install.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string binary;

enum class In { bytes, closed, directory };
enum class Out { captured, full, closed };

struct Result {
	int status = -1;
	std::string out;
	std::string err;
	off_t input_offset = -1; // where the program left standard input
};

std::runtime_error system_error(const std::string& what)
{
	return std::runtime_error(what + ": " + std::strerror(errno));
}

// A file in memory holding the bytes, its offset left at the start for the
// child to read from; positioned writes and reads never move it.
int memfd_with(const std::string& bytes)
{
	const int fd = memfd_create("prime-e2e", MFD_CLOEXEC);
	if (fd < 0)
		throw system_error("memfd_create");
	for (std::size_t done = 0; done < bytes.size();) {
		const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
					 static_cast<off_t>(done));
		if (n < 0)
			throw system_error("pwrite");
		done += static_cast<std::size_t>(n);
	}
	return fd;
}

std::string contents(int fd)
{
	std::string text;
	std::array<char, 4096> buf{};
	for (ssize_t n = 0;
	     (n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(text.size()))) > 0;)
		text.append(buf.data(), static_cast<std::size_t>(n));
	close(fd);
	return text;
}

Result run(In in, const std::string& bytes, Out out = Out::captured,
	   std::vector<std::string> args = {})
{
	const int in_fd = memfd_with(bytes);
	const int out_fd = memfd_with("");
	const int err_fd = memfd_with("");

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	switch (in) {
	case In::bytes: posix_spawn_file_actions_adddup2(&actions, in_fd, 0); break;
	case In::closed: posix_spawn_file_actions_addclose(&actions, 0); break;
	case In::directory:
		posix_spawn_file_actions_addopen(&actions, 0, "/", O_RDONLY | O_DIRECTORY, 0);
		break;
	}
	switch (out) {
	case Out::captured: posix_spawn_file_actions_adddup2(&actions, out_fd, 1); break;
	case Out::full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
		break;
	case Out::closed: posix_spawn_file_actions_addclose(&actions, 1); break;
	}
	posix_spawn_file_actions_adddup2(&actions, err_fd, 2);

	std::vector<char*> argv{binary.data()};
	for (auto& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	pid_t pid = 0;
	const int spawned =
		posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		throw std::runtime_error("posix_spawn " + binary + ": " + std::strerror(spawned));

	int wstatus = 0;
	while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
	}
	Result result;
	result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
	// The child shared the open file, and with it the offset.
	result.input_offset = lseek(in_fd, 0, SEEK_CUR);
	close(in_fd);
	result.out = contents(out_fd);
	result.err = contents(err_fd);
	return result;
}

// The answers: each row is the exact bytes on standard input and the exact
// line the program must write.  Rows whose wrong readings would still say
// the same answer come with a twin that tells them apart.
struct Answer {
	// cppcheck-suppress unusedStructMember ; read by row_name through gtest
	const char* name;
	std::string input;
	const char* output;
};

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
		// Out of range: clamped, not wrapped (2^32 + 4 and 2^64 + 4 would
		// wrap to 4).
		{"just_too_large", "2147483648\n", yes},
		{"just_too_small", "-2147483649\n", yes},
		{"eleven_digits", "99999999999\n", yes},
		{"eleven_digits_negative", "-99999999999\n", yes},
		{"wraps_to_four_in_32_bits", "4294967300\n", yes},
		{"past_2_63", "9223372036854775808\n", yes},
		{"past_2_63_negative", "-9223372036854775809\n", yes},
		{"wraps_to_four_in_64_bits", "18446744073709551620\n", yes},
		{"forty_digits", std::string(40, '9') + "\n", yes},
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
		// Empty or blank input: the value stays 0.
		{"empty", "", yes},
		{"blank", " \t\n\r\v\f\n", yes},
	};
}

class Answers : public testing::TestWithParam<Answer> {};

TEST_P(Answers, ExactLineEmptyErrorStatusZero)
{
	const Answer& row = GetParam();
	const Result r = run(In::bytes, row.input);
	EXPECT_EQ(r.out, row.output);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

std::string row_name(const testing::TestParamInfo<Answer>& row)
{
	return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Answers, testing::ValuesIn(answers()), row_name);

// Standard input that cannot be read, and arguments, change nothing.
TEST(Surroundings, ClosedStandardInputIsZero)
{
	const Result r = run(In::closed, "");
	EXPECT_EQ(r.out, yes);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

TEST(Surroundings, DirectoryAsStandardInputIsZero)
{
	const Result r = run(In::directory, "");
	EXPECT_EQ(r.out, yes);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

TEST(Surroundings, ArgumentsAreIgnored)
{
	for (const auto& [input, output] : {std::pair{"9\n", no}, std::pair{"7\n", yes}}) {
		const Result r = run(In::bytes, input, Out::captured, {"4", "--help", "-", "7"});
		EXPECT_EQ(r.out, output) << "input " << input;
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

// The integer is all that is consumed: a reader that comes next on the
// same open file starts right after its last digit.
TEST(Surroundings, LeavesTheRestUnread)
{
	for (const auto& [input, consumed] : {std::pair{"12abc\n", 2}, std::pair{"\n  +17\n4\n", 6},
					      std::pair{"4 5\n", 1}, std::pair{"-x", 1}}) {
		const Result r = run(In::bytes, input);
		EXPECT_EQ(r.input_offset, consumed) << "input " << input;
	}
}

// A lost answer is reported, never passed off as success.
TEST(WriteFailure, FullDevice)
{
	const Result r = run(In::bytes, "7\n", Out::full);
	EXPECT_EQ(r.err, std::string("prime-number-solution: write error: ") +
				 std::strerror(ENOSPC) + "\n");
	EXPECT_EQ(r.status, 1);
}

TEST(WriteFailure, ClosedStandardOutput)
{
	const Result r = run(In::bytes, "4\n", Out::closed);
	EXPECT_EQ(r.err, std::string("prime-number-solution: write error: ") +
				 std::strerror(EBADF) + "\n");
	EXPECT_EQ(r.status, 1);
}

} // namespace

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	if (argc != 2) {
		std::cerr << "usage: " << argv[0] << " [gtest options] BINARY\n";
		return 2;
	}
	binary = argv[1];
	// The release binary is built by its own preset; without it this run
	// has nothing to test and says so rather than passing.
	if (access(binary.c_str(), X_OK) != 0) {
		std::cerr << "skipped: " << binary << ": " << std::strerror(errno) << '\n';
		return 77;
	}
	// CI may start us with no standard streams; keep descriptors 0-2 taken
	// so that the memory files made for the child never land on them.
	for (int fd = 0; fd <= 2; ++fd)
		if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) {
			std::cerr << "/dev/null: " << std::strerror(errno) << '\n';
			return 2;
		}
	return RUN_ALL_TESTS();
}
