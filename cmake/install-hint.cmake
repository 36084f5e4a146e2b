# SPDX-License-Identifier: ISC
#
# prime_install_hint(VAR PACKAGE...): sets VAR to " (apt-get install
# PACKAGE...)" where the packages are Debian's, on a Debian system or one
# made from it, and to nothing elsewhere, whose packages have other names.
function(prime_install_hint var)
	set(hint "")
	if(EXISTS /etc/debian_version)
		list(JOIN ARGN " " packages)
		set(hint " (apt-get install ${packages})")
	endif()
	set(${var} "${hint}" PARENT_SCOPE)
endfunction()
