// Frozen state files: writing the whole macro state at the end of a run and
// reading it back at start-up instead of installing the builtins.

#include "freeze.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <error.h>
#include <string>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "input.h"
#include "output.h"
#include "path.h"
#include "program.h"
#include "replace-file.h"
#include "qz.h"
#include "scanner.h"
#include "symtab.h"
#include "xalloc.h"

namespace {

constexpr const char package_string[] = "ZYX QZ " QZ_VERSION;

// ---------------------------------------------------------------------------
// Writer.

// Closes FP and reports failure if the close fails or any earlier operation
// on the stream failed; errno is 0 when only the error indicator was set.
bool close_frozen_file(FILE *fp) {
  bool prev_fail = ferror(fp) != 0;
  bool fclose_fail = fclose(fp) != 0;
  if (prev_fail && !fclose_fail)
    errno = 0;
  return !(prev_fail || fclose_fail);
}

void write_record(FILE *file, char letter, const char *first,
                  const char *second) {
  xfprintf(file, "%c%zu,%zu\n", letter, strlen(first), strlen(second));
  fputs(first, file);
  fputs(second, file);
  fputc('\n', file);
}

void freeze_one_symbol(symbol *sym, FILE *file) {
  switch (sym->data.type) {
  case TOKEN_TEXT:
    write_record(file, 'T', sym->name, token_text(&sym->data));
    break;
  case TOKEN_FUNC: {
    const builtin *bp = find_builtin_by_addr(token_func(&sym->data));
    if (bp == nullptr) {
      qz_error(warning_status, 0,
               "INTERNAL ERROR: builtin not found in builtin table!");
      abort();
    }
    write_record(file, 'F', sym->name, bp->name);
    break;
  }
  case TOKEN_VOID:
    break;
  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: bad token data type in freeze_one_symbol ()");
    abort();
  }
}

// The longest text a record can carry: the reader takes 32-bit lengths.
constexpr size_t max_record_text = INT32_MAX;

// Ends the run if TEXT is longer than a record can carry.
void check_record_text(const char *what, const char *text) {
  size_t len = strlen(text);
  if (len > max_record_text)
    qz_error(1, 0, "cannot freeze: %s holds %zu bytes, more than %zu", what,
             len, max_record_text);
}

// Refuses, before the file is touched, a state whose texts do not fit.
void check_freezable() {
  check_record_text("the left quote", lquote.string);
  check_record_text("the right quote", rquote.string);
  check_record_text("the begin-comment", bcomm.string);
  check_record_text("the end-comment", ecomm.string);
  for (size_t h = 0; h < hash_table_size; h++)
    for (symbol *sym = symtab[h]; sym != nullptr; sym = sym->next) {
      check_record_text("a macro name", sym->name);
      if (sym->data.type != TOKEN_TEXT)
        continue;
      size_t len = strlen(token_text(&sym->data));
      if (len > max_record_text)
        // The name is cut at 64 bytes, enough to recognise it by.
        qz_error(1, 0,
                 "cannot freeze: the definition of `%.64s' holds %zu bytes, "
                 "more than %zu",
                 sym->name, len, max_record_text);
    }
  diversion_extent over = find_diversion_over(max_record_text);
  if (over.size != 0)
    qz_error(1, 0,
             "cannot freeze: diversion %d holds %" PRIu64
             " bytes, more than %zu",
             over.divnum, over.size, max_record_text);
}

// ---------------------------------------------------------------------------
// Reader.

struct reader {
  FILE *file;
  int character;     // the byte last read, or EOF
  bool advance_line; // that byte was a newline
};

// Every byte goes through here, so current_line always names the line of
// the byte just read.
void get_character(reader &r) {
  if (r.advance_line) {
    r.advance_line = false;
    current_line++;
  }
  // No other thread reads the file: the stream needs no lock.
  r.character = getc_unlocked(r.file);
  if (r.character == '\n')
    r.advance_line = true;
}

[[noreturn]] void issue_expect_message(int expected) {
  if (expected == '\n')
    qz_error(1, 0, "expecting line feed in frozen file");
  else
    qz_error(1, 0, "expecting character `%c' in frozen file", expected);
  abort(); // not reached: status 1 exits
}

// Skips blank lines and comment lines; leaves the first byte of the next
// directive (or EOF) in r.character.
void fetch_directive(reader &r) {
  do {
    get_character(r);
    if (r.character == '#') {
      while (r.character != EOF && r.character != '\n')
        get_character(r);
      if (r.character == EOF)
        issue_expect_message('\n');
    }
  } while (r.character == '\n');
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The longest digit run at the current byte; an empty run reads as 0.
uint32_t parse_number(reader &r, uint32_t limit) {
  uint32_t n = 0;
  while (is_digit(r.character) && n <= INT_MAX / 10) {
    n = 10 * n + static_cast<uint32_t>(r.character - '0');
    get_character(r);
  }
  if (n > limit || is_digit(r.character))
    qz_error(1, 0, "integer overflow in frozen file");
  return n;
}

// A reusable buffer that only grows.
struct string_buffer {
  char *text;
  size_t allocated;
};

// Whether LEN more bytes stand in the file: for a regular file the
// buffer can take them in one step.
bool bytes_remain(FILE *file, size_t len) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  off_t at = ftello(file);
  return at >= 0 && at <= st.st_size &&
         len <= static_cast<uintmax_t>(st.st_size - at);
}

// Otherwise the buffer grows with the bytes that arrive, not to the length
// the header declares: a short file with a huge header must not allocate it.
void read_string(reader &r, string_buffer &buf, int32_t length) {
  auto len = static_cast<size_t>(length);
  if (len >= buf.allocated && bytes_remain(r.file, len)) {
    buf.allocated = len + 1;
    buf.text = static_cast<char *>(xrealloc(buf.text, buf.allocated));
  }
  size_t have = 0;
  for (;;) {
    size_t want = std::min(len - have, buf.allocated - 1 - have);
    size_t got =
        want > 0 ? fread_unlocked(buf.text + have, 1, want, r.file) : 0;
    have += got;
    if (got < want)
      qz_error(1, 0, "premature end of frozen file");
    if (have == len)
      break;
    buf.allocated = std::min(len + 1, 2 * buf.allocated);
    buf.text = static_cast<char *>(xrealloc(buf.text, buf.allocated));
  }
  buf.text[len] = '\0';
  for (const char *p = buf.text, *end = buf.text + len;
       (p = static_cast<const char *>(memchr(p, '\n', end - p))) != nullptr;
       p++)
    current_line++;
}

} // namespace

// The old frozen file stays until the new one, with its permissions, is
// complete (see replace-file.h): a run that fails, or is killed, while
// writing it leaves the old one as it was.
void produce_frozen_state(const char *name) {
  check_freezable();
  file_replacement replacement;
  if (int error = replace_file_open(name, true, &replacement))
    qz_error(1, error, "cannot open `%s'", name);
  FILE *file = fdopen(replacement.fd, "w");
  if (file == nullptr) {
    int error = errno;
    close(replacement.fd);
    replace_file_finish(&replacement, false);
    qz_error(1, error, "cannot open `%s'", name);
  }

  xfprintf(file, "# This is a frozen state file generated by %s\n",
           package_string);
  xfprintf(file, "V1\n");
  if (strcmp(lquote.string, "`") != 0 || strcmp(rquote.string, "'") != 0)
    write_record(file, 'Q', lquote.string, rquote.string);
  if (strcmp(bcomm.string, "#") != 0 || strcmp(ecomm.string, "\n") != 0)
    write_record(file, 'C', bcomm.string, ecomm.string);

  // Chains hold each name's definitions newest first; the reader pushes
  // them in file order, so each chain is written reversed.
  symtab_order();
  std::vector<symbol *> chain;
  for (size_t h = 0; h < hash_table_size; h++) {
    chain.clear();
    for (symbol *sym = symtab[h]; sym != nullptr; sym = sym->next)
      chain.push_back(sym);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      freeze_one_symbol(*it, file);
  }

  freeze_diversions(file);
  xfprintf(file, "# End of frozen state file\n");
  bool closed = close_frozen_file(file);
  int error = closed ? 0 : errno;
  if (int renamed = replace_file_finish(&replacement, closed))
    error = renamed;
  if (!closed || error != 0)
    qz_error(1, error, "unable to create frozen state");
}

void reload_frozen_state(const char *name) {
  reader r{};
  r.file = qz_path_search(name, nullptr);
  if (r.file == nullptr)
    qz_error(1, errno, "cannot open %s", name);
  current_file = name;
  current_line = 1;
  r.advance_line = false;
  // Backtraces name the file a definition came back from.
  std::string reloaded_from = std::string("reloaded from frozen file ") + name;

  string_buffer strings[2];
  for (string_buffer &buf : strings) {
    buf.allocated = 100;
    buf.text = static_cast<char *>(xmalloc(buf.allocated));
  }

  fetch_directive(r);
  if (r.character != 'V')
    issue_expect_message('V');
  get_character(r);
  auto version = static_cast<int>(parse_number(r, INT_MAX));
  if (version > 1)
    qz_error(63, 0, "frozen file version %d greater than max supported of 1",
             version);
  if (version < 1)
    qz_error(1, 0, "ill-formed frozen file, version directive expected");
  if (r.character != '\n')
    issue_expect_message('\n');

  fetch_directive(r);
  while (r.character != EOF) {
    int operation = r.character;
    switch (operation) {
    case 'C':
    case 'D':
    case 'F':
    case 'Q':
    case 'T':
      break;
    default:
      qz_error(1, 0, "ill-formed frozen file");
    }

    int32_t number[2];
    get_character(r);
    if (operation == 'D' && r.character == '-') {
      get_character(r);
      // The magnitude may be 2^31, so negate in unsigned arithmetic.
      number[0] = static_cast<int32_t>(0u - parse_number(r, 2147483648u));
    } else {
      number[0] = static_cast<int32_t>(parse_number(r, INT_MAX));
    }
    if (r.character != ',')
      issue_expect_message(',');
    get_character(r);
    number[1] = static_cast<int32_t>(parse_number(r, INT_MAX));
    if (r.character != '\n')
      issue_expect_message('\n');

    // The whole record is read and checked before any of it takes effect:
    // a malformed file must not leave part of a diversion on the output.
    if (operation != 'D')
      read_string(r, strings[0], number[0]);
    read_string(r, strings[1], number[1]);
    get_character(r);
    if (r.character != '\n')
      issue_expect_message('\n');

    switch (operation) {
    case 'C':
      set_comment(strings[0].text, strings[1].text);
      break;
    case 'D':
      make_diversion(number[0]);
      if (number[1] > 0)
        output_text(strings[1].text, static_cast<size_t>(number[1]));
      break;
    case 'F':
      define_builtin(strings[0].text, find_builtin_by_name(strings[1].text),
                     SYMBOL_PUSHDEF);
      break;
    case 'Q':
      set_quotes(strings[0].text, strings[1].text);
      break;
    case 'T':
      define_user_macro(strings[0].text, strings[1].text, SYMBOL_PUSHDEF,
                        {reloaded_from.c_str(), 0});
      break;
    }
    fetch_directive(r);
  }

  for (string_buffer &buf : strings)
    free(buf.text);
  if (!close_frozen_file(r.file))
    qz_error(1, errno, "unable to read frozen state");
  current_file = "";
  current_line = 0;
}
