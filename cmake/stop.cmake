# SPDX-License-Identifier: ISC
#
# Read as the project's first include when a toolchain file found that the
# build cannot go on (toolchain-checks.cmake's prime_stop says why it stops
# here and not there).
message(FATAL_ERROR "${prime_stop_reason}")
