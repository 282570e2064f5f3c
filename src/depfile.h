// Dependency files for build tools: the names of the files a run read,
// written when it ends as a rule that make and ninja read (depfile.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>

// Starts recording the files the run reads, to be written to FILE by
// depfile_finish. TARGET names the rule's target; null or empty stands for
// FILE without its last suffix. PHONY adds an empty rule for every
// dependency. Without this call nothing is recorded or written.
void depfile_start(const char *file, const char *target, bool phony);

// Records NAME, the name under which an input file was just opened, unless
// it is already recorded. Does nothing when no dependency file was asked for.
void depfile_note(const char *name);

// Writes the rule to a temporary file beside FILE and renames it into
// place; a symbolic link FILE stays and what it leads to is replaced, and
// what is not a regular file (a device, a pipe) is written in place. A failure
// is reported with FILE and the system error, and sets retcode to 1. Only the
// first call after depfile_start writes.
void depfile_finish();

// The pieces of the rule, exposed for the tests.

// FILE without its last suffix: the part of its last component from the
// last "." on, unless that "." begins the component.
std::string_view depfile_default_target(std::string_view file);
// NAME as make and ninja read it back: blanks, "#" and ":" behind a
// backslash, "$" doubled, and backslashes doubled where they would
// otherwise escape what follows them. In a TARGET (of the rule or of an
// empty rule), "%" too is behind a backslash.
std::string depfile_quote(std::string_view name, bool target = false);
// The whole text of the file: the rule, broken over lines that end with a
// backslash when long, and with PHONY an empty rule for each dependency.
// No name may hold a newline (depfile_finish leaves those out).
std::string depfile_rule(std::string_view target,
                         std::span<const std::string_view> deps, bool phony);
