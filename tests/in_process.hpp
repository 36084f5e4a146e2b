// SPDX-License-Identifier: ISC
//
// The program's functions, for tests that compile its source unit in with
// main renamed to prime_main, and a harness that gives answer string
// streams for the standard ones.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

int ceil_sqrt(int a);
int answer(std::istream& in, std::ostream& out, std::ostream& err);
int prime_main();

struct Outcome {
	int status = -1;
	std::string out;
	std::string err;
};

class InProcess {
public:
	// Answers the input, as the program would on its standard streams.
	Outcome run(const std::string& input)
	{
		text.str(input);
		out.str("");
		err.str("");
		std::istream in(&text);
		std::ostream to(&out);
		std::ostream errors(&err);
		Outcome result;
		result.status = answer(in, to, errors);
		result.out = out.str();
		result.err = err.str();
		return result;
	}

private:
	std::stringbuf text;
	std::stringbuf out;
	std::stringbuf err;
};
