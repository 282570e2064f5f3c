// The compile and search paths of regular expressions, shared by regexp,
// patsubst and the definition check, with the bounds that keep hostile
// patterns from taking the run down: runs of repetition operators are
// collapsed before compiling, a pattern whose compiled form would grow out
// of proportion to its text is refused, and searches that may take
// exponential time run in a helper process under limits
// (pattern_search.cpp).
#pragma once

#include <regex.h>

#include <cstddef>
#include <string>
#include <vector>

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
// whether its searches may take exponential time (see above). Without
// REGISTERS, BUF finds where matches are but fills no register for a group
// that no back-reference names; its searches then skip the groups' work.
const char *compile_pattern(const char *pattern, size_t len,
                            re_pattern_buffer *buf, bool *exponential = nullptr,
                            bool registers = true);

// Calls FOUND(pos, regs) for each match that patsubst's loop visits in the
// LENGTH bytes of SUBJECT, at most MAX of them, filling REGS only when
// WANT_REGS; returns the last search's result: -1 when the loop ran out of
// matches, -2 on an internal failure, the last match's position when MAX
// stopped it. BACK_REFERENCE tells whether the pattern has one. POSITIONS
// is the pattern compiled without registers, or BUF itself: where a match
// is, is looked for with it.
template <typename Found>
regoff_t pattern_each_match(re_pattern_buffer *buf,
                            re_pattern_buffer *positions, re_registers *regs,
                            const char *subject, regoff_t length, size_t max,
                            bool want_regs, bool back_reference, Found found) {
  regoff_t offset = 0;
  size_t count = 0;
  regoff_t pos = -1;
  // Every search sees the whole string, so context operators such as "^"
  // and "\b" judge a position by the bytes before it.
  while (offset <= length && count < max) {
    if (!want_regs) {
      pos = re_search(positions, subject, length, offset, length - offset,
                      nullptr);
    } else if (!back_reference) {
      // Searching with registers keeps a log of the matcher's states at
      // every position tried, and the groups make each position's states
      // differ, so that each start is tried anew: quadratic in a long run
      // the pattern's start matches. The match is found as well without,
      // and its registers then filled by matching at its position only.
      pos = re_search(positions, subject, length, offset, length - offset,
                      nullptr);
      if (pos >= 0)
        pos = re_search(buf, subject, length, pos, 0, regs);
    } else {
      pos = re_search(buf, subject, length, offset, length - offset, regs);
    }
    if (pos < 0)
      return pos;
    found(pos, *regs);
    count++;
    if (!want_regs)
      break;
    offset = regs->end[0];
    // An empty match must not repeat at the same place.
    if (regs->start[0] == regs->end[0])
      offset++;
  }
  return count < max ? -1 : pos;
}

// The limits of one call's searches in the helper process, named in the
// error message and the manual page.
#ifdef QZ_FUZZING
constexpr long match_time_limit_ms = 200; // fuzz runs are kept short
#else
constexpr long match_time_limit_ms = 5000;
#endif
constexpr long match_memory_limit_mb = 256;

// What pattern_guarded_matches returns besides what each_match does: the
// helper was stopped, or none could be started.
constexpr regoff_t match_limit_exceeded = -3;
// What a search that runs here without limits is told apart by.
constexpr regoff_t match_unguarded = -5;

// Makes the socket of the helper process now, at start-up: a run that has
// used up its descriptors by the time of its first such search still gets
// its helper, and the socket of a stopped helper is made again at once.
void pattern_reserve_helper();

// Runs pattern_each_match for PATTERN (PATTERN_LEN bytes, compiled as
// compile_pattern does, with NEWLINE_ANCHOR) in the helper process, under
// the limits above: per match, the register count (0 without WANT_REGS) and
// the starts and ends go to *MATCHES, and the last search's result is
// returned. A helper that went over a limit is stopped, and the next call
// starts another. When none can be started (no process left, say), returns
// match_limit_exceeded: the search is not run at all rather than unbounded.
regoff_t pattern_guarded_matches(const char *pattern, size_t pattern_len,
                                 bool newline_anchor, const char *subject,
                                 regoff_t length, size_t max, bool want_regs,
                                 std::vector<regoff_t> *matches);

// A pattern that needs no engine: a literal (no byte that the syntax may
// take as an operator), or one bracket expression of plain bytes and
// ranges, perhaps followed by "+" or "*". Its matches are those the engine
// finds: the leftmost, and of those the longest; it has no groups.
struct simple_pattern {
  enum kind_t { NONE, LITERAL, CLASS } kind = NONE;
  std::string literal;
  bool in_class[256] = {};
  char repeat = 0; // 0, '+' or '*'
};

// PATTERN as a simple pattern, or kind NONE when the engine must read it.
simple_pattern simple_pattern_of(const char *pattern);

// The leftmost longest match of SP in the LENGTH bytes of SUBJECT that
// starts at START or later: its start, with its end in *END, or -1.
regoff_t simple_pattern_search(const simple_pattern &sp, const char *subject,
                               regoff_t length, regoff_t start, regoff_t *end);
