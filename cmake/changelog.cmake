# SPDX-License-Identifier: ISC
#
# The changelog conversion lives with the packaging now; the tests still
# name it here, as script and as include.
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog.cmake)
