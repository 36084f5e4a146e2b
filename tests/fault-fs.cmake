# SPDX-License-Identifier: ISC
#
# The end-to-end test mounts a small FUSE file system of its own for the
# faults no local file system gives on demand.  Without libfuse3 it is
# built all the same, and those rows report themselves skipped.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
	pkg_check_modules(PRIME_FUSE3 QUIET IMPORTED_TARGET fuse3)
endif()
if(TARGET PkgConfig::PRIME_FUSE3)
	target_compile_definitions(e2e_test PRIVATE PRIME_FAULT_FS)
	target_link_libraries(e2e_test PRIVATE PkgConfig::PRIME_FUSE3)
else()
	message(STATUS "the e2e rows on a FUSE file system will report themselves skipped: "
		"libfuse3 is not installed (apt-get install libfuse3-dev pkg-config)")
endif()
