# Packages: `cpack` builds a Debian package and a .tar.gz of the installed
# tree from a build directory.  Included from the top CMakeLists.txt after
# the install rules.

# The Debian copyright file, in the machine-readable format, made from
# LICENSE so that the two can never disagree.  `cmake --install` ships it
# as well, as the licence of the installed tree.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE qz_license)
if(NOT qz_license MATCHES "Copyright \\(c\\) ([0-9]+) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) YEAR HOLDER\" line")
endif()
set(QZ_COPYRIGHT_YEAR ${CMAKE_MATCH_1})
set(QZ_COPYRIGHT_HOLDER ${CMAKE_MATCH_2})
set(qz_license_body "${CMAKE_MATCH_3}")
# In the copyright format, licence text is indented by one blank and an
# empty line is written as " .".
string(REPLACE "\n\n" "\n.\n" qz_license_body "${qz_license_body}")
string(REPLACE "\n" "\n " QZ_LICENSE_TEXT " ${qz_license_body}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in
               ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME qz)
set(CPACK_PACKAGE_VENDOR "${QZ_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${QZ_COPYRIGHT_HOLDER} <${QZ_BUGREPORT}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QZ_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "general-purpose text macro processor")
set(CPACK_PACKAGE_DESCRIPTION [=[
qz copies text from files or standard input to standard output and
replaces every word that names a macro by the macro's expansion, which is
then read again. Macros are defined by the text itself or on the command
line; builtins give conditionals, string and regular-expression functions,
32-bit integer arithmetic, printf-like formatting, numbered output streams
that collect text and release it later, file inclusion along a search path,
shell commands whose output can be captured, tracing of macro calls, and
frozen state files that save all definitions for a later run.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Read by the scripts below, which run inside cpack.
set(CPACK_QZ_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_QZ_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_QZ_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake)

# `cpack --config CPackSourceConfig.cmake`: the sources without build trees
# or version-control files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "/build-[^/]*/" "__pycache__")

include(CPack)
