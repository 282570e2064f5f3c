# The program's core, shared by the main build and the fuzz build
# (fuzz/CMakeLists.txt): one list of sources, one version, one set of
# configured texts, so that the fuzz targets test the program as built.

set(QZ_VERSION 1.0.0)

set(QZ_BUGREPORT "bugs@qz.invalid" CACHE STRING "Bug-report address")
set(QZ_HOMEPAGE "https://qz.invalid/" CACHE STRING "Home page address")
set(QZ_GENERAL_HELP "https://qz.invalid/help/" CACHE STRING "General help address")
set(QZ_AUTHOR "the qz developers" CACHE STRING "Author named by --version")

# qz_core_library(NAME SHELL [SHARED]): a library NAME (static unless
# SHARED is given) of every module but main, with its include directories
# and configured texts public; SHELL is the program that syscmd and esyscmd
# run.
function(qz_core_library name shell)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  file(GLOB sources CONFIGURE_DEPENDS ${root}/src/*.cpp ${root}/lib/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/src/main\\.cpp$")
  set(type STATIC)
  if("SHARED" IN_LIST ARGN)
    set(type SHARED)
  endif()
  add_library(${name} ${type} ${sources})
  # The scanner's tight loops ran up to 15% slower (W2) when a change
  # elsewhere in their files moved them across a fetch boundary: aligned,
  # their speed no longer depends on the code around them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${root}/src/scanner.cpp ${root}/src/textrun.cpp
      PROPERTIES COMPILE_OPTIONS "-falign-functions=64;-falign-loops=32")
  endif()
  target_include_directories(${name} PUBLIC ${root}/src ${root}/lib)
  target_compile_definitions(${name} PUBLIC
    QZ_VERSION="${QZ_VERSION}"
    QZ_SHELL="${shell}"
    QZ_BUGREPORT="${QZ_BUGREPORT}"
    QZ_HOMEPAGE="${QZ_HOMEPAGE}"
    QZ_GENERAL_HELP="${QZ_GENERAL_HELP}"
    QZ_AUTHOR="${QZ_AUTHOR}")
endfunction()
