// The file-system policy of a qz run under test: once started, the C
// library's file functions (open, fopen, mkstemp, mkdtemp, rename, unlink,
// rmdir, remove) refuse names outside one directory. Linked into the fuzz
// targets, and built as a preload library (sandbox.so) that puts plain
// builds under the same policy (fuzz/differential).
#pragma once

// Starts the policy for DIR (an absolute name), or ends it when DIR is
// null. Allowed: names relative to the working directory, absolute names
// inside DIR, /dev/null, and /proc for reading; ".." is refused anywhere.
void file_policy_start(const char *dir);

#include <cstdio>

// Called with every stream that fopen opens, when set.
extern void (*file_policy_opened)(FILE *);
