// SPDX-License-Identifier: ISC
//
// The floor for any program that reads with the standard streams: it starts
// them, as including <iostream> does, and does nothing else.
#include <iostream>

int main()
{
	return 0;
}
