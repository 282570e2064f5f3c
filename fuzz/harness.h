// Support shared by the fuzz targets.
//
// In-process targets call one module's functions directly on each input.
// The whole-program and frozen-file targets run qz_main in the fuzzer
// itself and put the core's state back after each run (harness.cpp says
// how); with QZ_FUZZ_FORK=1 they run it in a child of a fork server
// instead, a small process forked from the fuzzer at start-up. A run gets a
// scratch working directory, a stand-in shell, no access to files outside
// the scratch directory, and an expansion budget (macro calls, bytes
// expanded and bytes allocated, a file created or a command started
// counting as many calls: spending it ends the run quietly, as the macro
// language can loop forever); in-process runs get a 64 MiB stack, so that
// the nesting limit comes before a stack overflow, children a 2 MiB one and
// limits on time and memory. A sanitizer report, an abort, a failed
// assertion, an internal error (status 2) or death by an unexpected signal
// is a finding: the harness prints why and aborts, so that libFuzzer keeps
// the input.
//
// Environment: QZ_FUZZ_CALLS, QZ_FUZZ_BYTES and QZ_FUZZ_ALLOC (the budget,
// default 500 calls, 256 KiB expanded and 8 MiB allocated),
// QZ_FUZZ_TIME_MS and QZ_FUZZ_RSS_MB (the cut-offs, default 1000 ms and
// 1536 MiB), QZ_FUZZ_LEAKS=1 (a leak check in every child), QZ_FUZZ_CHECK=1
// (each input run again in a fresh process, the two compared),
// QZ_FUZZ_SCRATCH (where the scratch directory goes, default /tmp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qz.h"

namespace fuzz {

// Builds a builtin's argument vector; argument 0 is the builtin's name.
class arguments {
public:
  explicit arguments(const char *name) { add(name, strlen(name)); }
  void add(const char *text, size_t len);
  int argc() const { return static_cast<int>(texts_.size()); }
  token_data **argv();

private:
  std::vector<std::vector<char>> texts_;
  std::vector<token_data> data_;
  std::vector<token_data *> ptrs_;
};

// Splits DATA at NUL bytes into at most MAX pieces (the last one keeps the
// rest, NULs included, cut at its first NUL when used as text).
std::vector<std::string> split(const uint8_t *data, size_t size, size_t max);

// Puts the process in the state that in-process targets need: program name,
// input stack and delimiters, warnings silenced on standard error.
void init_in_process();

struct file {
  std::string name;
  std::string data;
};

// Runs "qz ARGS..." in a child after creating FILES in its working directory.
// INPUT is the fuzz input, used only to tell qzexit(2) from an internal
// error. Returns when the run was acceptable; aborts on a finding.
void run_program(const std::vector<std::string> &args,
                 const std::vector<file> &files, const std::string &input);

// Starts the fork server early, while the fuzzer is still small, when it is
// to be used (QZ_FUZZ_FORK=1).
void start_fork_server();

// Set by the replay programs: run_program runs qz in this very process,
// which it then ends.
extern bool direct;

} // namespace fuzz
