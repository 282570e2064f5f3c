// Text builtins: len, index, substr, translit, regexp and patsubst.

#include <cstdlib>
#include <regex.h>

#include "builtin.h"
#include "diag.h"
#include "output.h"
#include "qz.h"

namespace {

// Set once the "\0" deprecation warning has been given, so it is given at
// most once per run.
bool substitute_warned = false;

// Write out every range (two bytes joined by "-") of S, as a finished object
// in OBS; the text lives as long as the arena's contents.
const char *expand_ranges(const char *s, struct obstack *obs) {
  unsigned char prev = 0; // 0: no previous byte yet
  for (; *s != '\0'; prev = static_cast<unsigned char>(*s++)) {
    if (*s != '-' || prev == 0) {
      obstack_1grow(obs, *s);
      continue;
    }
    unsigned char to = static_cast<unsigned char>(*++s);
    if (to == 0) {
      obstack_1grow(obs, '-'); // a trailing "-" is literal
      break;
    }
    // Widen to int so that the loops end at byte 0 or 255 too.
    if (prev <= to) {
      for (int c = prev + 1; c <= to; c++)
        obstack_1grow(obs, static_cast<char>(c));
    } else {
      for (int c = prev - 1; c >= to; c--)
        obstack_1grow(obs, static_cast<char>(c));
    }
  }
  obstack_1grow(obs, '\0');
  return static_cast<const char *>(obstack_finish(obs));
}

// Append REPL to OBS with its backslash sequences replaced by the parts of
// VICTIM that REGS records.
void substitute(struct obstack *obs, const char *victim, const char *repl,
                const re_registers *regs) {
  for (;;) {
    const char *backslash = strchr(repl, '\\');
    if (backslash == nullptr) {
      obstack_add_string(obs, repl);
      return;
    }
    obstack_grow(obs, repl, backslash - repl);
    repl = backslash + 1;
    int ch = static_cast<unsigned char>(*repl);
    switch (ch) {
    case '\0':
      qz_error(warning_status, 0,
               "Warning: trailing \\ ignored in replacement");
      return;

    case '0':
      if (!substitute_warned) {
        qz_error(warning_status, 0,
                 "Warning: \\0 will disappear, use \\& instead in "
                 "replacements");
        substitute_warned = true;
      }
      [[fallthrough]];
    case '&':
      obstack_grow(obs, victim + regs->start[0], regs->end[0] - regs->start[0]);
      break;

    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      int ind = ch - '0';
      // The search fills one register per group plus the whole match and
      // an end marker.
      if (static_cast<long>(regs->num_regs) - 1 <= ind)
        qz_error(warning_status, 0, "Warning: sub-expression %d not present",
                 ind);
      else if (regs->end[ind] > 0)
        obstack_grow(obs, victim + regs->start[ind],
                     regs->end[ind] - regs->start[ind]);
      break;
    }

    default:
      obstack_1grow(obs, ch);
      break;
    }
    repl++;
  }
}

void init_pattern_buffer(re_pattern_buffer *buf, re_registers *regs) {
  // Clears the code pointer, allocated size, fast map and translation
  // table along with everything else.
  memset(buf, 0, sizeof *buf);
  if (regs != nullptr) {
    regs->num_regs = 0;
    regs->start = nullptr;
    regs->end = nullptr;
  }
}

void free_pattern_buffer(re_pattern_buffer *buf, re_registers *regs) {
  regfree(buf);
  free(regs->start);
  free(regs->end);
  regs->start = nullptr;
  regs->end = nullptr;
}

// A compiled pattern with its registers, released when the call returns.
struct compiled_pattern {
  re_pattern_buffer buf;
  re_registers regs;

  compiled_pattern() { init_pattern_buffer(&buf, &regs); }
  ~compiled_pattern() { free_pattern_buffer(&buf, &regs); }
  compiled_pattern(const compiled_pattern &) = delete;
  compiled_pattern &operator=(const compiled_pattern &) = delete;

  // Null on success, else the facility's error text.
  const char *compile(const char *pattern) {
    const char *msg = re_compile_pattern(pattern, strlen(pattern), &buf);
    // "^" and "$" also match after and before every newline.
    buf.newline_anchor = 1;
    return msg;
  }
};

} // namespace

void qz_len(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, 2))
    return;
  shipout_int(obs, static_cast<int>(strlen(arg_text(argc, argv, 1))));
}

void qz_index(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 3)) {
    // index(`abc') is 0, builtin(`index') is empty.
    if (argc == 2)
      shipout_int(obs, 0);
    return;
  }
  const char *haystack = arg_text(argc, argv, 1);
  const char *found = strstr(haystack, arg_text(argc, argv, 2));
  shipout_int(obs, found != nullptr ? static_cast<int>(found - haystack) : -1);
}

void qz_substr(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 4)) {
    if (argc == 2)
      obstack_add_string(obs, arg_text(argc, argv, 1));
    return;
  }
  const char *str = arg_text(argc, argv, 1);
  int avail = static_cast<int>(strlen(str));
  int from;
  if (!numeric_arg(argv[0], arg_text(argc, argv, 2), &from))
    return;
  int length = avail;
  if (argc >= 4 && !numeric_arg(argv[0], arg_text(argc, argv, 3), &length))
    return;
  if (from < 0 || length <= 0 || from >= avail)
    return;
  // 0 <= from < avail, so avail - from cannot overflow.
  if (length > avail - from)
    length = avail - from;
  obstack_grow(obs, str + from, length);
}

void qz_translit(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 4) || arg_text(argc, argv, 1)[0] == '\0' ||
      arg_text(argc, argv, 2)[0] == '\0') {
    if (argc >= 2)
      obstack_add_string(obs, arg_text(argc, argv, 1));
    return;
  }
  const char *data = arg_text(argc, argv, 1);
  const char *from = arg_text(argc, argv, 2);
  const char *to = arg_text(argc, argv, 3);
  // Expanding leaves a one- or two-byte text unchanged; skip it there.
  if (strchr(to, '-') != nullptr)
    to = expand_ranges(to, obs);
  if (from[1] != '\0' && from[2] != '\0' && strchr(from, '-') != nullptr)
    from = expand_ranges(from, obs);

  // The first occurrence of a byte decides its mapping; later duplicates
  // still use up replacement positions. A map entry of 0 deletes.
  bool found[256] = {};
  unsigned char map[256] = {};
  for (const char *p = from; *p != '\0'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!found[c]) {
      found[c] = true;
      map[c] = static_cast<unsigned char>(*to);
    }
    if (*to != '\0')
      to++;
  }

  if (from[1] == '\0' || from[2] == '\0') {
    // One or two bytes: copy the stretches between them in bulk.
    const char *p = data;
    for (;;) {
      size_t stretch = strcspn(p, from);
      obstack_grow(obs, p, stretch);
      p += stretch;
      if (*p == '\0')
        break;
      unsigned char c = map[static_cast<unsigned char>(*p++)];
      if (c != 0)
        obstack_1grow(obs, c);
    }
    return;
  }

  for (const char *p = data; *p != '\0'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!found[c])
      obstack_1grow(obs, c);
    else if (map[c] != 0)
      obstack_1grow(obs, map[c]);
  }
}

void qz_regexp(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 4)) {
    // regexp(`abc') is 0, builtin(`regexp') is empty.
    if (argc == 2)
      shipout_int(obs, 0);
    return;
  }
  const char *victim = arg_text(argc, argv, 1);
  const char *pattern = arg_text(argc, argv, 2);

  compiled_pattern re;
  if (const char *msg = re.compile(pattern)) {
    qz_error(warning_status, 0, "bad regular expression: `%s': %s", pattern,
             msg);
    return;
  }

  int length = static_cast<int>(strlen(victim));
  bool want_replacement = argc >= 4;
  // Registers are only filled when they are going to be used.
  regoff_t pos = re_search(&re.buf, victim, length, 0, length,
                           want_replacement ? &re.regs : nullptr);
  if (pos == -2)
    qz_error(warning_status, 0, "error matching regular expression `%s'",
             pattern);
  else if (!want_replacement)
    shipout_int(obs, static_cast<int>(pos));
  else if (pos >= 0)
    substitute(obs, victim, arg_text(argc, argv, 3), &re.regs);
}

void qz_patsubst(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 4)) {
    if (argc == 2)
      obstack_add_string(obs, arg_text(argc, argv, 1));
    return;
  }
  const char *victim = arg_text(argc, argv, 1);
  const char *pattern = arg_text(argc, argv, 2);
  const char *repl = arg_text(argc, argv, 3);

  compiled_pattern re;
  if (const char *msg = re.compile(pattern)) {
    qz_error(warning_status, 0, "bad regular expression `%s': %s", pattern,
             msg);
    return;
  }

  // Every search sees the whole string, so context operators such as "^"
  // and "\b" judge a position by the bytes before it.
  int length = static_cast<int>(strlen(victim));
  int offset = 0;
  while (offset <= length) {
    regoff_t pos =
        re_search(&re.buf, victim, length, offset, length - offset, &re.regs);
    if (pos == -2) {
      qz_error(warning_status, 0, "error matching regular expression `%s'",
               pattern);
      break;
    }
    if (pos < 0) {
      if (offset < length)
        obstack_grow(obs, victim + offset, length - offset);
      break;
    }
    obstack_grow(obs, victim + offset, pos - offset);
    substitute(obs, victim, repl, &re.regs);
    offset = static_cast<int>(re.regs.end[0]);
    if (re.regs.start[0] == re.regs.end[0]) {
      // An empty match must not repeat at the same place.
      if (offset < length)
        obstack_1grow(obs, victim[offset]);
      offset++;
    }
  }
}
