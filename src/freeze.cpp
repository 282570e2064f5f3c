// Frozen state files: writing the whole macro state at the end of a run and
// reading it back at start-up instead of installing the builtins.

#include "freeze.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <error.h>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "fd-safer.h"
#include "input.h"
#include "output.h"
#include "path.h"
#include "program.h"
#include "qz.h"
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
  r.character = getc(r.file);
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
uint64_t parse_number(reader &r, uint64_t limit) {
  uint64_t n = 0;
  while (is_digit(r.character)) {
    auto digit = static_cast<uint64_t>(r.character - '0');
    if (n > (limit - digit) / 10)
      qz_error(1, 0, "integer overflow in frozen file");
    n = 10 * n + digit;
    get_character(r);
  }
  return n;
}

// Lengths of texts and diversions: anything the writer can have written.
constexpr uint64_t max_length = PTRDIFF_MAX - 1;

// Counts the lines of the LEN bytes at TEXT, read past without
// get_character.
void count_lines(const char *text, size_t len) {
  for (const char *p = text, *end = text + len;
       (p = static_cast<const char *>(memchr(p, '\n', end - p))) != nullptr;
       p++)
    current_line++;
}

// A reusable buffer that only grows.
struct string_buffer {
  char *text;
  size_t allocated;
};

// The buffer grows with the bytes actually read, never far beyond them, so
// a length that the file does not back costs no huge allocation.
void read_string(reader &r, string_buffer &buf, uint64_t length) {
  constexpr size_t step = size_t{1} << 20;
  auto len = static_cast<size_t>(length);
  size_t done = 0;
  for (;;) {
    size_t room = buf.allocated - 1 - done;
    if (room == 0 && done < len) {
      size_t grown = std::max(2 * buf.allocated, done + step);
      buf.allocated = std::min(grown, len + 1);
      buf.text = static_cast<char *>(xrealloc(buf.text, buf.allocated));
      room = buf.allocated - 1 - done;
    }
    size_t n = std::min(room, len - done);
    if (n == 0)
      break;
    if (fread(buf.text + done, n, 1, r.file) != 1)
      qz_error(1, 0, "premature end of frozen file");
    done += n;
  }
  buf.text[len] = '\0';
  count_lines(buf.text, len);
}

// Copies the LENGTH bytes of a diversion record into the current diversion
// piece by piece: a diversion may be larger than memory would comfortably
// hold twice.
void copy_diversion(reader &r, uint64_t length) {
  char piece[65536];
  while (length > 0) {
    size_t n =
        length < sizeof piece ? static_cast<size_t>(length) : sizeof piece;
    if (fread(piece, n, 1, r.file) != 1)
      qz_error(1, 0, "premature end of frozen file");
    count_lines(piece, n);
    output_text(piece, n);
    length -= n;
  }
}

} // namespace

void produce_frozen_state(const char *name) {
  FILE *file = fopen_safer(name, O_WRONLY | O_CREAT | O_TRUNC, "w");
  if (file == nullptr)
    qz_error(1, errno, "cannot open `%s'", name);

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
  if (!close_frozen_file(file))
    qz_error(1, errno, "unable to create frozen state");
}

void reload_frozen_state(const char *name) {
  reader r{};
  r.file = qz_path_search(name, nullptr);
  if (r.file == nullptr)
    qz_error(1, errno, "cannot open %s", name);
  current_file = name;
  current_line = 1;
  r.advance_line = false;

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

    // A diversion number, or the length of the first text.
    uint64_t number[2] = {0, 0};
    int32_t divnum = 0;
    get_character(r);
    if (operation == 'D' && r.character == '-') {
      get_character(r);
      // The magnitude may be 2^31, so negate in unsigned arithmetic.
      divnum = static_cast<int32_t>(
          0u - static_cast<uint32_t>(parse_number(r, 2147483648u)));
    } else if (operation == 'D') {
      divnum = static_cast<int32_t>(parse_number(r, INT_MAX));
    } else {
      number[0] = parse_number(r, max_length);
    }
    if (r.character != ',')
      issue_expect_message(',');
    get_character(r);
    number[1] = parse_number(r, max_length);
    if (r.character != '\n')
      issue_expect_message('\n');

    if (operation == 'D') {
      make_diversion(divnum);
      copy_diversion(r, number[1]);
    } else {
      read_string(r, strings[0], number[0]);
      read_string(r, strings[1], number[1]);
    }
    get_character(r);
    if (r.character != '\n')
      issue_expect_message('\n');

    switch (operation) {
    case 'C':
      set_comment(strings[0].text, strings[1].text);
      break;
    case 'D':
      break;
    case 'F':
      define_builtin(strings[0].text, find_builtin_by_name(strings[1].text),
                     SYMBOL_PUSHDEF);
      break;
    case 'Q':
      set_quotes(strings[0].text, strings[1].text);
      break;
    case 'T':
      define_user_macro(strings[0].text, strings[1].text, SYMBOL_PUSHDEF);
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
