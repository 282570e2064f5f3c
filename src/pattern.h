// The compile path of regular expressions, shared by regexp, patsubst and
// the definition check, with the bounds that keep hostile patterns from
// taking the run down: runs of repetition operators are collapsed before
// compiling, and a pattern whose compiled form would grow out of proportion
// to its text is refused.
#pragma once

#include <regex.h>

#include <cstddef>
#include <string>

// The most nodes a compiled pattern may have, as counted by
// pattern_analysis::nodes, is pattern_node_limit plus pattern_nodes_per_byte
// for each byte of the pattern; both are named in the manual page. A
// pattern compiles to fewer than 4 nodes per byte, and to fewer than 8 as
// long as no "+" repeats a group that holds a "+" that repeats a group
// holding a "+": only that nesting, which doubles the size at each level,
// reaches the limit.
constexpr size_t pattern_node_limit = 1 << 13;
constexpr size_t pattern_nodes_per_byte = 8;

// That limit for a pattern of LEN bytes (saturating).
constexpr size_t pattern_size_limit(size_t len) {
  return len > (static_cast<size_t>(-1) - pattern_node_limit) /
                     pattern_nodes_per_byte
             ? static_cast<size_t>(-1)
             : pattern_node_limit + pattern_nodes_per_byte * len;
}

// The error text for a pattern over that limit.
inline constexpr const char pattern_too_big[] = "Regular expression too big";

struct pattern_analysis {
  std::string text;    // the pattern to compile: stacked operators collapsed
  size_t nodes;        // its compiled size (saturates above the limit)
  size_t limit;        // pattern_size_limit of the pattern's length
  bool back_reference; // it refers back to a group
  bool choices;        // it has a repetition operator or an alternative
  // A search may take time and memory exponential in the subject: a
  // back-reference makes the engine try the ways the rest can match, and
  // without repetition or alternatives there is only one.
  bool exponential() const { return back_reference && choices; }
};

// Reads PATTERN (LEN bytes) as the facility's default syntax does.
pattern_analysis analyse_pattern(const char *pattern, size_t len);

// Compiles PATTERN into BUF with the facility's default syntax; returns the
// error text, or null on success. A pattern over the size limit is not
// compiled and gets pattern_too_big. *EXPONENTIAL, when given, tells
// whether its searches may take exponential time (see above).
const char *compile_pattern(const char *pattern, size_t len,
                            re_pattern_buffer *buf,
                            bool *exponential = nullptr);
