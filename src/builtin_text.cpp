// Text builtins: len, index, substr, translit, regexp and patsubst.

#include <cstdlib>
#include <regex.h>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "output.h"
#include "pattern.h"
#include "qz.h"
#include "xalloc.h"

namespace {

// Set once the "\0" deprecation warning has been given, so it is given at
// most once per run.
bool substitute_warned = false;

// S with every range (two bytes joined by "-") written out.
std::string expand_ranges(const char *s) {
  std::string out;
  unsigned char prev = 0; // 0: no previous byte yet
  for (; *s != '\0'; prev = static_cast<unsigned char>(*s++)) {
    if (*s != '-' || prev == 0) {
      out += *s;
      continue;
    }
    unsigned char to = static_cast<unsigned char>(*++s);
    if (to == 0) {
      out += '-'; // a trailing "-" is literal
      break;
    }
    // Widen to int so that the loops end at byte 0 or 255 too.
    if (prev <= to) {
      for (int c = prev + 1; c <= to; c++)
        out += static_cast<char>(c);
    } else {
      for (int c = prev - 1; c >= to; c--)
        out += static_cast<char>(c);
    }
  }
  return out;
}

// What translit does to each byte for one FROM and TO: the byte it becomes
// with KEEP set, or nothing.
constexpr uint16_t keep = 0x100;
struct translit_map {
  std::string from, to; // the arguments, as given
  std::string bytes;    // FROM with its ranges written out
  std::array<uint16_t, 256> table;
};

void make_translit_map(translit_map *map, const char *from, const char *to) {
  map->from = from;
  map->to = to;
  // Expanding leaves a one- or two-byte text unchanged; skip it there.
  map->bytes = from[1] != '\0' && from[2] != '\0' && strchr(from, '-')
                   ? expand_ranges(from)
                   : std::string(from);
  std::string to_bytes = strchr(to, '-') ? expand_ranges(to) : std::string(to);
  static constexpr auto identity = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned c = 0; c < 256; c++)
      table[c] = static_cast<uint16_t>(keep | c);
    return table;
  }();
  // The first occurrence of a byte in FROM decides, so FROM is walked
  // backwards; position I maps to TO's byte I, or past TO's end deletes.
  map->table = identity;
  for (size_t i = map->bytes.size(); i-- > 0;)
    map->table[static_cast<unsigned char>(map->bytes[i])] =
        i < to_bytes.size()
            ? static_cast<uint16_t>(keep |
                                    static_cast<unsigned char>(to_bytes[i]))
            : 0;
}

// The maps of the last few pairs of arguments: a library translates with
// a few pairs over and over (to upper case, to a name), mostly in turns.
constexpr size_t kept_translit_maps = 4;
translit_map translit_maps[kept_translit_maps];
size_t next_translit_map; // the one the next new pair replaces

// The map of FROM and TO, made unless it is kept.
const translit_map &translit_map_of(const char *from, const char *to) {
  for (const translit_map &map : translit_maps)
    if (map.from == from && map.to == to)
      return map;
  translit_map &map = translit_maps[next_translit_map];
  next_translit_map = (next_translit_map + 1) % kept_translit_maps;
  make_translit_map(&map, from, to);
  return map;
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

// A compiled pattern with its registers, released when the call returns;
// compiled with registers for the calls that use them, and without for
// finding where matches are (see pattern_each_match), each when first
// needed.
struct compiled_pattern {
  re_pattern_buffer buf;       // with registers
  re_pattern_buffer positions; // without
  bool have_buf = false, have_positions = false;
  re_registers regs;
  bool exponential = false; // searches run under limits
  bool back_reference = false;
  simple_pattern simple; // searched without the engine, unless NONE

  compiled_pattern() {
    init_pattern_buffer(&buf, &regs);
    init_pattern_buffer(&positions, nullptr);
    // The bytes a match can start with, which the search skips to instead
    // of trying every position; regfree releases it.
    buf.fastmap = static_cast<char *>(xmalloc(256));
    positions.fastmap = static_cast<char *>(xmalloc(256));
  }
  ~compiled_pattern() {
    free_pattern_buffer(&buf, &regs);
    regfree(&positions);
  }
  compiled_pattern(const compiled_pattern &) = delete;
  compiled_pattern &operator=(const compiled_pattern &) = delete;

  // Compiles PATTERN with or without REGISTERS unless done already. Null on
  // success, else the error text. A pattern refused for its size is an
  // error of the run, not only a warning.
  const char *compile(const char *pattern, bool registers) {
    bool &done = registers ? have_buf : have_positions;
    if (done)
      return nullptr;
    re_pattern_buffer &b = registers ? buf : positions;
    size_t len = strlen(pattern);
    const char *msg =
        compile_pattern(pattern, len, &b, &exponential, registers);
    back_reference = analyse_pattern(pattern, len).back_reference;
    if (msg == pattern_too_big)
      retcode = EXIT_FAILURE;
    // "^" and "$" also match after and before every newline.
    b.newline_anchor = 1;
    done = msg == nullptr;
    return msg;
  }

  // What the searches of a call that does or does not WANT_REGS need.
  const char *prepare(const char *pattern, bool want_regs) {
    const char *msg = compile(pattern, want_regs);
    if (msg == nullptr && want_regs && !back_reference)
      msg = compile(pattern, false);
    return msg;
  }
};

// The compiled patterns of the last calls, most recent first. Text handled
// a paragraph at a time meets the same few patterns over and over, and a
// compiled pattern keeps the matcher states it has built, which compiling
// afresh would build again. Patterns that do not compile are not kept, so
// their errors come every time.
struct cached_pattern {
  std::string text;
  compiled_pattern re;
};
constexpr size_t pattern_cache_size = 8;
std::vector<std::unique_ptr<cached_pattern>> pattern_cache;

// PATTERN compiled for a call that does or does not WANT_REGS, or null with
// *MSG set to the error text.
compiled_pattern *compiled(const char *pattern, bool want_regs,
                           const char **msg) {
  for (auto it = pattern_cache.begin(); it != pattern_cache.end(); ++it)
    if ((*it)->text == pattern) {
      std::rotate(pattern_cache.begin(), it, it + 1);
      compiled_pattern &re = pattern_cache.front()->re;
      *msg = re.prepare(pattern, want_regs);
      return *msg == nullptr ? &re : nullptr;
    }
  auto entry = std::make_unique<cached_pattern>();
  *msg = entry->re.prepare(pattern, want_regs);
  if (*msg != nullptr)
    return nullptr;
  entry->text = pattern;
  entry->re.simple = simple_pattern_of(pattern);
  if (pattern_cache.size() == pattern_cache_size)
    pattern_cache.pop_back();
  pattern_cache.insert(pattern_cache.begin(), std::move(entry));
  return &pattern_cache.front()->re;
}

// Runs pattern_each_match, in the helper process under limits when the
// pattern's searches may take exponential time; FOUND gets registers
// rebuilt from the helper's. Returns as pattern_each_match does, or
// match_limit_exceeded when the limits stopped the searches.
// pattern_each_match for a simple pattern, with the registers the engine
// would fill: the whole match, and none for groups, of which it has none.
template <typename Found>
regoff_t simple_matches(const simple_pattern &sp, const char *victim,
                        regoff_t length, size_t max, bool want_regs,
                        Found found) {
  regoff_t starts[2] = {-1, -1}, ends[2] = {-1, -1};
  re_registers regs;
  regs.num_regs = 2;
  regs.start = starts;
  regs.end = ends;
  regoff_t offset = 0;
  size_t count = 0;
  regoff_t pos = -1;
  while (offset <= length && count < max) {
    pos = simple_pattern_search(sp, victim, length, offset, &ends[0]);
    if (pos < 0)
      return pos;
    starts[0] = pos;
    found(pos, regs);
    count++;
    if (!want_regs)
      break;
    offset = ends[0];
    if (starts[0] == ends[0])
      offset++;
  }
  return count < max ? -1 : pos;
}

template <typename Found>
regoff_t bounded_matches(compiled_pattern &re, const char *pattern,
                         const char *victim, regoff_t length, size_t max,
                         bool want_regs, Found found) {
  if (re.simple.kind != simple_pattern::NONE)
    return simple_matches(re.simple, victim, length, max, want_regs, found);
  std::vector<regoff_t> matches;
  regoff_t last = match_unguarded;
  // A search without registers compiled only the pattern without them.
  const re_pattern_buffer &searched = want_regs ? re.buf : re.positions;
  if (re.exponential)
    last = pattern_guarded_matches(pattern, strlen(pattern),
                                   searched.newline_anchor != 0, victim, length,
                                   max, want_regs, &matches);
  // Searches that cannot take exponential time run here.
  if (last == match_unguarded)
    return pattern_each_match(&re.buf, &re.positions, &re.regs, victim, length,
                              max, want_regs, re.back_reference, found);
  if (last == match_limit_exceeded)
    return last;
  std::vector<regoff_t> starts, ends;
  for (size_t i = 0; i < matches.size();) {
    size_t n = static_cast<size_t>(matches[i++]);
    starts.clear();
    ends.clear();
    for (size_t r = 0; r < n; r++) {
      starts.push_back(matches[i++]);
      ends.push_back(matches[i++]);
    }
    re_registers regs;
    regs.num_regs = static_cast<regoff_t>(n);
    regs.start = starts.data();
    regs.end = ends.data();
    found(n > 0 ? starts[0] : last, regs);
  }
  return last;
}

void limit_exceeded(const char *pattern) {
  qz_error(warning_status, 0,
           "error matching regular expression `%s': limit of %ld s or %ld "
           "MiB exceeded",
           pattern, (match_time_limit_ms + 999) / 1000, match_memory_limit_mb);
  retcode = EXIT_FAILURE;
}

} // namespace

void qz_len(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, 2))
    return;
  shipout_int(obs, static_cast<int64_t>(strlen(arg_text(argc, argv, 1))));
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
  shipout_int(obs, found != nullptr ? found - haystack : -1);
}

void qz_substr(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 3, 4)) {
    if (argc == 2)
      obstack_add_string(obs, arg_text(argc, argv, 1));
    return;
  }
  const char *str = arg_text(argc, argv, 1);
  size_t avail = strlen(str);
  int from;
  if (!numeric_arg(argv[0], arg_text(argc, argv, 2), &from))
    return;
  size_t length = avail;
  if (argc >= 4) {
    int n;
    if (!numeric_arg(argv[0], arg_text(argc, argv, 3), &n))
      return;
    length = n > 0 ? static_cast<size_t>(n) : 0;
  }
  if (from < 0 || length == 0 || static_cast<size_t>(from) >= avail)
    return;
  // 0 <= from < avail, so avail - from cannot overflow.
  size_t rest = avail - static_cast<size_t>(from);
  obstack_grow(obs, str + from, length < rest ? length : rest);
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
  // FROM is not empty, which no kept map's is before it is made.
  const translit_map &map = translit_map_of(from, to);
  const std::array<uint16_t, 256> &table = map.table;
  size_t from_len = map.bytes.size();
  from = map.bytes.c_str();

  if (from_len <= 2) {
    // One or two bytes: copy the stretches between them in bulk.
    const char *p = data;
    for (;;) {
      size_t stretch = strcspn(p, from);
      obstack_grow(obs, p, stretch);
      p += stretch;
      if (*p == '\0')
        break;
      uint16_t becomes = table[static_cast<unsigned char>(*p++)];
      if (becomes & keep)
        obstack_1grow(obs, static_cast<char>(becomes));
    }
    return;
  }

  // The result is never longer than DATA: room for it all at once, then
  // each byte is written and kept or written over.
  size_t len = strlen(data);
  obstack_make_room(obs, len);
  char *out = static_cast<char *>(obstack_next_free(obs));
  char *start = out;
  for (const char *p = data; *p != '\0'; p++) {
    uint16_t becomes = table[static_cast<unsigned char>(*p)];
    *out = static_cast<char>(becomes);
    out += becomes >> 8;
  }
  obstack_blank_fast(obs, out - start);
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

  bool want_replacement = argc >= 4;
  const char *msg = nullptr;
  compiled_pattern *cached = compiled(pattern, want_replacement, &msg);
  if (cached == nullptr) {
    qz_error(warning_status, 0, "bad regular expression: `%s': %s", pattern,
             msg);
    return;
  }
  compiled_pattern &re = *cached;

  regoff_t length = regex_length(victim, arg_text(argc, argv, 0));
  // Registers are only filled when they are going to be used.
  regoff_t pos = bounded_matches(
      re, pattern, victim, length, 1, want_replacement,
      [&](regoff_t, const re_registers &regs) {
        if (want_replacement)
          substitute(obs, victim, arg_text(argc, argv, 3), &regs);
      });
  if (pos == match_limit_exceeded)
    limit_exceeded(pattern);
  else if (pos == -2)
    qz_error(warning_status, 0, "error matching regular expression `%s'",
             pattern);
  else if (!want_replacement)
    shipout_int(obs, pos);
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

  const char *msg = nullptr;
  compiled_pattern *cached = compiled(pattern, true, &msg);
  if (cached == nullptr) {
    qz_error(warning_status, 0, "bad regular expression `%s': %s", pattern,
             msg);
    return;
  }
  compiled_pattern &re = *cached;

  regoff_t length = regex_length(victim, arg_text(argc, argv, 0));
  regoff_t offset = 0; // what is copied so far
  regoff_t last =
      bounded_matches(re, pattern, victim, length, static_cast<size_t>(-1),
                      true, [&](regoff_t pos, const re_registers &regs) {
                        obstack_grow(obs, victim + offset, pos - offset);
                        substitute(obs, victim, repl, &regs);
                        offset = regs.end[0];
                        if (regs.start[0] == regs.end[0]) {
                          // An empty match must not repeat at the same place.
                          if (offset < length)
                            obstack_1grow(obs, victim[offset]);
                          offset++;
                        }
                      });
  if (last == match_limit_exceeded) {
    limit_exceeded(pattern);
  } else if (last == -2) {
    qz_error(warning_status, 0, "error matching regular expression `%s'",
             pattern);
  } else if (offset < length) {
    obstack_grow(obs, victim + offset, length - offset);
  }
}
