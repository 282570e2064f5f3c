A header generated at build time, with a dependency file naming every file
it was made from, so that a build makes it again when one of them changes.
Makefile, build.ninja and CMakeLists.txt are the same build for make, ninja
and CMake; the tests depfile.* run each of them.

=== the header, and the rule that names the files it was made from
sh: qz --depfile=version.h.d version.h.qz > version.h && cat version.h version.h.d
--- stdout
/* Generated from version.h.qz by qz: do not edit. */
#define APP_NAME "app"
#define APP_RELEASE "2.4.1"
version.h: version.h.qz release.qz number.qz

=== with --phony-deps, an empty rule for each file lets make go on when one is deleted
sh: qz --depfile=version.h.d --phony-deps version.h.qz > version.h && cat version.h.d
--- stdout
version.h: version.h.qz release.qz number.qz

version.h.qz:

release.qz:

number.qz:

=== run from another directory, as CMake does, the files are named as found through -I
sh: mkdir out && cd out && qz -I .. --depfile=version.h.d version.h.qz > version.h && cat version.h.d
--- stdout
version.h: ../version.h.qz ../release.qz ../number.qz
