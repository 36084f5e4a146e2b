// SPDX-License-Identifier: ISC
//
// The program's two functions, for tests that compile its source unit in
// with main renamed to prime_main, and a harness that runs that main with
// the standard streams pointed at string buffers.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

int ceil_sqrt(int a);
int prime_main();

struct Outcome {
	int status = -1;
	std::string out;
	std::string err;
};

class InProcess {
public:
	InProcess()
	    : old_in(std::cin.rdbuf(&in)), old_out(std::cout.rdbuf(&out)),
	      old_err(std::cerr.rdbuf(&err))
	{
	}
	~InProcess()
	{
		std::cin.rdbuf(old_in);
		std::cout.rdbuf(old_out);
		std::cerr.rdbuf(old_err);
	}
	InProcess(const InProcess&) = delete;
	InProcess& operator=(const InProcess&) = delete;

	// Input comes from the given buffer, in place of the text run is given,
	// until another is given or none.
	void read_from(std::streambuf* from) { source = from; }

	// Runs main on the input; output goes to the given buffer when one is
	// passed, so that a failing one can stand in for a full device.
	Outcome run(const std::string& input, std::streambuf* output = nullptr)
	{
		in.str(input);
		out.str("");
		err.str("");
		std::cin.rdbuf(source != nullptr ? source : &in);
		std::cout.rdbuf(output != nullptr ? output : &out);
		// A run that failed leaves its state behind; each input starts clean.
		std::cin.clear();
		std::cout.clear();
		std::cerr.clear();
		Outcome result;
		result.status = prime_main();
		result.out = out.str();
		result.err = err.str();
		return result;
	}

private:
	std::stringbuf in;
	std::stringbuf out;
	std::stringbuf err;
	std::streambuf* source = nullptr;
	std::streambuf* old_in;
	std::streambuf* old_out;
	std::streambuf* old_err;
};
