# Runs inside cpack on the staged tree of each package, before it is
# packed: the Debian package wants its manual page compressed and a
# changelog beside the copyright file, which the plain install does not
# have.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(QZ_GZIP gzip REQUIRED)
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

# -n keeps the name and time stamp out, so the bytes depend on the text only.
function(qz_gzip input output)
  execute_process(COMMAND ${QZ_GZIP} -9nc ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${input} failed: ${status}")
  endif()
  file(CHMOD ${output} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
       WORLD_READ)
endfunction()

set(page ${root}/${CPACK_QZ_MANDIR}/man1/qz.1)
qz_gzip(${page} ${page}.gz)
file(REMOVE ${page})
qz_gzip(${CPACK_QZ_SOURCE_DIR}/packaging/changelog
        ${root}/${CPACK_QZ_DOCDIR}/changelog.gz)
