// The compile path of regular expressions; see pattern.h.
//
// The platform's engine copies the operand of every "+" (x+ is compiled as x
// followed by x*), so stacked operators and nested groups under "+" grow the
// compiled pattern exponentially: 22 "+" in a row take gigabytes. A run of
// adjacent operators matches what one operator matches, so it is collapsed;
// what stays exponential (groups nested under "+") is measured here before
// compiling and refused above a limit that grows with the pattern's length,
// so that long plain patterns compile as they always did.
#include "pattern.h"

#include <cstring>
#include <vector>

namespace {

// One level of grouping: the branches so far and the one being read.
struct level {
  size_t alternatives = 0; // size of the finished branches
  size_t branch = 0;       // size of the current branch, last atom included
  size_t atom = 0;         // size of its last atom (0: none yet)
  size_t atoms = 0;        // atoms in the current branch
};

bool is_repetition(char c) {
  return c == '*' || c == '+' || c == '?';
}

// The single operator that matches what the run does: "*" unless every
// operator in it is "+" or every one is "?".
char collapse(const char *run, size_t len) {
  bool plus = false, optional = false;
  for (size_t i = 0; i < len; i++) {
    if (run[i] == '*')
      return '*';
    (run[i] == '+' ? plus : optional) = true;
  }
  return plus && optional ? '*' : run[0];
}

} // namespace

pattern_analysis analyse_pattern(const char *p, size_t len) {
  pattern_analysis result{std::string(), 0, pattern_size_limit(len), false,
                          false};
  // Sizes saturate well above the limit, so that they never overflow.
  const size_t cap = result.limit > static_cast<size_t>(-1) / 4
                         ? static_cast<size_t>(-1)
                         : result.limit * 4;
  auto add = [cap](size_t a, size_t b) { return a > cap - b ? cap : a + b; };
  std::string &out = result.text;
  out.reserve(len);
  std::vector<level> levels(1);

  // A repetition operator at the start of an expression (the start of the
  // pattern, after "\(" or "\|", after an anchor) is an ordinary character.
  bool expression_start = true;
  // "^" anchors only at the start of the pattern or after "\(" or "\|".
  bool caret_anchors = true;

  auto atom = [&](size_t size) {
    level &l = levels.back();
    l.branch = add(l.branch, add(size, l.atoms > 0 ? 1 : 0)); // a concatenation
    l.atom = size;
    l.atoms++;
    expression_start = false;
    caret_anchors = false;
  };

  size_t i = 0;
  while (i < len) {
    char c = p[i];
    if (is_repetition(c) && !expression_start) {
      size_t run = 1;
      while (i + run < len && is_repetition(p[i + run]))
        run++;
      char op = collapse(p + i, run);
      out += op;
      result.choices = true;
      level &l = levels.back();
      // x* and x? add one node; x+ becomes x followed by a copy of x under *.
      size_t grown = op == '+' ? add(add(l.atom, l.atom), 2) : add(l.atom, 1);
      l.branch = add(l.branch - l.atom, grown);
      l.atom = grown;
      i += run;
      continue;
    }
    if (c == '\\' && i + 1 < len) {
      char e = p[i + 1];
      out += c;
      out += e;
      i += 2;
      switch (e) {
      case '(':
        levels.emplace_back();
        expression_start = true;
        caret_anchors = true;
        break;
      case ')':
        if (levels.size() > 1) {
          level inner = levels.back();
          levels.pop_back();
          atom(add(add(inner.alternatives, inner.branch), 3));
        } else {
          atom(1); // unmatched: the compiler reports it
        }
        break;
      case '|': {
        result.choices = true;
        level &l = levels.back();
        l.alternatives = add(add(l.alternatives, l.branch), 1);
        l.branch = l.atom = l.atoms = 0;
        expression_start = true;
        caret_anchors = true;
        break;
      }
      case 'b':
      case 'B':
      case '<':
      case '>':
      case '`':
      case '\'':
        atom(1);
        expression_start = true; // anchors take no operator
        break;
      default:
        if (e >= '1' && e <= '9')
          result.back_reference = true;
        atom(1);
        break;
      }
      continue;
    }
    if (c == '[') {
      // The first "]" (after an optional "^") is a member, not the end.
      size_t j = i + 1;
      if (j < len && p[j] == '^')
        j++;
      if (j < len && p[j] == ']')
        j++;
      while (j < len && p[j] != ']')
        j++;
      size_t end = j < len ? j + 1 : len; // unmatched: the compiler reports it
      out.append(p + i, end - i);
      i = end;
      atom(1);
      continue;
    }
    bool anchor = c == '^' && caret_anchors;
    out += c;
    i++;
    atom(1);
    if (anchor)
      expression_start = true;
  }
  size_t total = 0;
  for (const level &l : levels)
    total = add(total, add(l.alternatives, l.branch));
  result.nodes = total;
  return result;
}

const char *compile_pattern(const char *pattern, size_t len,
                            re_pattern_buffer *buf, bool *exponential,
                            bool registers) {
  pattern_analysis a = analyse_pattern(pattern, len);
  if (exponential != nullptr)
    *exponential = a.exponential();
  if (a.nodes > a.limit)
    return pattern_too_big;
  // The engine hears the wish for no registers only through its syntax
  // word, which reads the same otherwise; it is 0 again at once.
  reg_syntax_t syntax = re_syntax_options;
  if (!registers)
    re_syntax_options = syntax | RE_NO_SUB;
  const char *msg = re_compile_pattern(a.text.data(), a.text.size(), buf);
  re_syntax_options = syntax;
  return msg;
}

// What the default syntax can read as more than a byte: the operators, and
// "^" and "$", which are anchors at the ends of a pattern.
static bool maybe_operator(unsigned char c) {
  return c == '\\' || c == '[' || c == '.' || c == '*' || c == '+' ||
         c == '?' || c == '^' || c == '$';
}

// The bracket expression at P (after its "["), into SP; the byte after its
// "]", or null for anything but plain ASCII bytes and ranges of them:
// classes, equivalences and collating elements ("[" inside), backslashes,
// a range that starts where another ends, a reversed range.
static const char *simple_class(const char *p, simple_pattern *sp) {
  bool negate = *p == '^';
  if (negate)
    p++;
  bool set[256] = {};
  bool first = true;
  for (;; first = false) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\0' || c == '[' || c == '\\' || c >= 0x80)
      return nullptr;
    if (c == ']' && !first)
      break;
    p++;
    if (*p == '-' && p[1] != ']') {
      unsigned char to = static_cast<unsigned char>(p[1]);
      if (to == '\0' || to == '[' || to == '\\' || to >= 0x80 || to < c ||
          (p[2] == '-' && p[3] != ']'))
        return nullptr;
      for (unsigned b = c; b <= to; b++)
        set[b] = true;
      p += 2;
    } else {
      set[c] = true;
    }
  }
  for (unsigned b = 0; b < 256; b++)
    sp->in_class[b] = set[b] != negate;
  return p + 1;
}

simple_pattern simple_pattern_of(const char *pattern) {
  simple_pattern sp;
  if (*pattern == '[') {
    const char *p = simple_class(pattern + 1, &sp);
    if (p != nullptr && (*p == '+' || *p == '*'))
      sp.repeat = *p++;
    if (p != nullptr && *p == '\0')
      sp.kind = simple_pattern::CLASS;
    return sp;
  }
  for (const char *p = pattern; *p != '\0'; p++)
    if (maybe_operator(static_cast<unsigned char>(*p)))
      return sp;
  if (*pattern != '\0') {
    sp.kind = simple_pattern::LITERAL;
    sp.literal = pattern;
  }
  return sp;
}

regoff_t simple_pattern_search(const simple_pattern &sp, const char *subject,
                               regoff_t length, regoff_t start, regoff_t *end) {
  const auto *s = reinterpret_cast<const unsigned char *>(subject);
  if (sp.kind == simple_pattern::LITERAL) {
    size_t n = sp.literal.size();
    if (start > length || static_cast<size_t>(length - start) < n)
      return -1;
    const void *at =
        memmem(subject + start, static_cast<size_t>(length - start),
               sp.literal.data(), n);
    if (at == nullptr)
      return -1;
    regoff_t pos =
        static_cast<regoff_t>(static_cast<const char *>(at) - subject);
    *end = pos + static_cast<regoff_t>(n);
    return pos;
  }
  regoff_t pos = start;
  // A starred class matches, if only the empty text, where the search
  // starts.
  if (sp.repeat != '*') {
    while (pos < length && !sp.in_class[s[pos]])
      pos++;
    if (pos >= length)
      return -1;
  } else if (pos > length) {
    return -1;
  }
  regoff_t e = pos;
  if (sp.repeat == 0)
    e = pos + 1;
  else
    while (e < length && sp.in_class[s[e]])
      e++;
  *end = e;
  return pos;
}
