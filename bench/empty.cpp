// SPDX-License-Identifier: ISC
//
// The floor: a program that does nothing, linked the way the release
// program is, so that what any process at all costs here can be measured.
int main()
{
	return 0;
}
