// SPDX-License-Identifier: ISC
//
// Differential fuzz target: arbitrary bytes go through the program's own
// extraction and answer, in process, and the one line it writes must equal
// what an independent reader and an independent primality test say.

#include "in_process.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The value the input stands for, read by the rules rather than by the
// stream extraction: white space, an optional sign, digits, clamped to the
// 32-bit range; 0 when no digit starts the input.
std::int64_t reference_value(const std::string& s)
{
	std::size_t i = 0;
	while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\v' ||
				s[i] == '\f' || s[i] == '\r'))
		++i;
	bool negative = false;
	if (i < s.size() && (s[i] == '+' || s[i] == '-'))
		negative = s[i++] == '-';
	constexpr std::int64_t beyond = std::int64_t{1} << 32;
	std::int64_t magnitude = 0;
	for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
		magnitude = std::min(magnitude * 10 + (s[i] - '0'), beyond);
	if (negative)
		return std::max(-magnitude, std::int64_t{-2147483648});
	return std::min(magnitude, std::int64_t{2147483647});
}

std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus)
{
	std::uint64_t result = 1;
	for (base %= modulus; exponent != 0; exponent >>= 1, base = base * base % modulus)
		if ((exponent & 1) != 0)
			result = result * base % modulus;
	return result;
}

// Deterministic Miller-Rabin: the bases 2, 3, 5 and 7 decide every n below
// 3215031751, which covers the whole positive 32-bit range.
bool is_prime(std::uint64_t n)
{
	constexpr std::array<std::uint64_t, 4> bases{2, 3, 5, 7};
	if (n < 2)
		return false;
	for (const std::uint64_t p : bases)
		if (n % p == 0)
			return n == p;
	std::uint64_t d = n - 1;
	int s = 0;
	for (; d % 2 == 0; d /= 2)
		++s;
	for (const std::uint64_t a : bases) {
		std::uint64_t x = power_mod(a, d, n);
		if (x == 1 || x == n - 1)
			continue;
		bool composite = true;
		for (int r = 1; r < s && composite; ++r) {
			x = x * x % n;
			composite = x != n - 1;
		}
		if (composite)
			return false;
	}
	return true;
}

// Standard error belongs to the program under test here, so the report
// goes straight to the descriptor's stdio stream.
[[noreturn]] void fail(const std::string& input, const Outcome& got, const char* expected)
{
	(void)std::fprintf(
		stderr,
		"input of %zu bytes gave status %d, out \"%s\", err \"%s\"; expected \"%s\"\n",
		input.size(), got.status, got.out.c_str(), got.err.c_str(), expected);
	std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static InProcess program;
	const std::string input(reinterpret_cast<const char*>(data), size);
	const Outcome got = program.run(input);

	const std::int64_t value = reference_value(input);
	const char* expected =
		value <= 3 || is_prime(static_cast<std::uint64_t>(value)) ? "yes\n" : "no\n";
	if (got.out != expected || !got.err.empty() || got.status != 0)
		fail(input, got, expected);
	return 0;
}
