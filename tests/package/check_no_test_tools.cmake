# Configures and builds qz in a scratch tree with the tests off and with
# GoogleTest and Python made impossible to find: the program and its
# packages must not need them.
#
#   cmake -DSOURCE=DIR -DWORK=DIR -P check_no_test_tools.cmake

set(hide -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
         -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  if(NOT status EQUAL 0 AND NOT what STREQUAL "may fail")
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})

# With the tests on, hiding the tools must break the configuration, or the
# run below would prove nothing.
run("may fail" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/on -DQZ_BUILD_TESTS=ON
    ${hide})
if(status EQUAL 0 OR NOT out MATCHES "GTest")
  message(FATAL_ERROR "configuring with the tests on and GoogleTest hidden "
          "did not fail over GoogleTest:\n${out}")
endif()

run("configuring with QZ_BUILD_TESTS=OFF"
    ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/off -DQZ_BUILD_TESTS=OFF
    -DCMAKE_BUILD_TYPE=Release ${hide})
if(EXISTS ${WORK}/off/tests)
  message(FATAL_ERROR "QZ_BUILD_TESTS=OFF still configured tests/")
endif()
run("building qz" ${CMAKE_COMMAND} --build ${WORK}/off --parallel 2)
run("the qz built without the test tools" ${WORK}/off/qz --version)
if(NOT out MATCHES "^qz ")
  message(FATAL_ERROR "qz --version printed: ${out}")
endif()
file(REMOVE_RECURSE ${WORK})
