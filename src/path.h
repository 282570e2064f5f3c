// Include path and file search (path.cpp).
#pragma once

#include <cstdio>

void include_init();
void add_include_directory(const char *dir);
void include_env_init();
// Opens FILE along the include path; on failure returns null with errno set.
// When RESULT is given it receives a malloc'd copy of the name opened. Every
// file found is a dependency of the run (depfile.h).
FILE *qz_path_search(const char *file, char **result);
