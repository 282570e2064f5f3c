# Runs inside cpack once for each package generator.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps CPack would quietly write a package that
  # declares no dependencies at all.
  find_program(QZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT QZ_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "The .deb package needs dpkg-shlibdeps, from "
            "Debian's dpkg-dev package, to compute its dependencies.")
  endif()
endif()
