# SPDX-License-Identifier: ISC
#
# Run by CPack before it makes each package of a foreign build whose tests
# were asked not to run (toolchain-checks.cmake), so that whoever makes the
# packages is told, beside them, that nothing checked them.
message(WARNING "${CPACK_PRIME_UNTESTED}")
