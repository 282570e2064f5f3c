// Token scanner: reads the characters of the input stack as tokens under
// the current quote and comment delimiters.
//
// The general reader, read_token, takes a character at a time through
// next_char and peek_input and copies the token's text into the token
// arena. The fast readers (token_in_span, the quoted-string, word and run
// readers, and the entry points built on them) take the token where it
// lies in the top block's text instead. What keeps them safe together:
//
// - A token's text is valid until the next read. It may point into the top
//   block's text (an expansion's string or a file's read buffer) or into the
//   token arena, which the next token empties; a token that holds
//   references keeps them (token_refs) until the next read releases them.
//   Only a block's own storage is pointed into, never beyond the token's
//   end; a caller that needs the text later copies it.
// - A fast reader reads within the top block's text (its span) alone: where
//   a token would reach beyond the span, or needs a look at a delimiter of
//   several bytes, it hands over to read_token with nothing consumed, and
//   read_token reads from the same place as if no fast reader had looked.
// - peek_token and the take_ readers never pop a block and never read past
//   the top block's text; peek_token consumes nothing. A multi-byte
//   delimiter that match_input reads to compare is pushed back as a string.
// - The location: a push or pop sets input_change, and the next character
//   read takes current_file and current_line from the block on top
//   (make_current does the same for a span). A file's newline moves the
//   line when the next byte of that file is read (start_of_input_line), so
//   a reader that consumes bytes of a file in bulk goes through
//   file_consume, and one that must not move the location
//   (take_open_in_place) declines while either flag is set.
// - The run cache (runs) and what it points at: forget() when a token is
//   read; its end entry is also void once the stack has popped or released
//   any block since it was noted (input_pops advances), because a new block
//   may then lie at the same address.
// - The delimiter tables (tables) are derived from lquote, rquote and bcomm
//   only, and rebuilt whenever set_quotes or set_comment changes one.
// - What argument_end reports (quoted_argument_end) belongs to the token that
//   next_argument_token returned last, which sets it at every call.

#include "scanner.h"

#include <atomic>
#include <cstring>

#include "argref.h"
#include "c-ctype.h"
#include "debug.h"
#include "diag.h"
#include "input.h"
#include "input_block.h"
#include "output.h"
#include "qz.h"
#include "read-buffer.h"
#include "symtab.h"
#include "textrun.h"
#include "xalloc.h"

STRING lquote, rquote, bcomm, ecomm;
token_type scanner_detail::quoted_argument_end = TOKEN_EOF;

namespace {

// The delimiters' texts before the current ones (set_string).
char *previous_lquote, *previous_rquote, *previous_bcomm, *previous_ecomm;

// The token being read: the references its text holds, and where a NUL
// byte read from a file cut its text, which ends there (SIZE_MAX: none did).
ref_list token_refs;
size_t token_cut = SIZE_MAX;

// The token a byte begins under the current delimiters, for reading it in
// place; TOKEN_STRING only for one-byte quotes, and TOKEN_EOF where the
// general reader must look (a comment, a longer delimiter, NUL).
struct token_start_table {
  unsigned char type[256];
  constexpr token_start_table() : type() {
    for (int c = 0; c < 256; c++)
      type[c] = is_word_start(c) ? TOKEN_WORD
                : c == '('       ? TOKEN_OPEN
                : c == ','       ? TOKEN_COMMA
                : c == ')'       ? TOKEN_CLOSE
                : c == '\0'      ? TOKEN_EOF
                                 : TOKEN_SIMPLE;
  }
};
constexpr token_start_table default_token_starts;

// The bytes of white space.
struct space_byte_table {
  bool is[256];
  constexpr space_byte_table() : is() {
    for (int c = 0; c < 256; c++)
      is[c] = c_isspace(c);
  }
};
constexpr space_byte_table space_bytes;

// The text of every one-byte token.
struct byte_text_table {
  char text[256][2];
  constexpr byte_text_table() : text() {
    for (int c = 0; c < 256; c++)
      text[c][0] = static_cast<char>(c);
  }
};
byte_text_table byte_texts;

// What each byte means under the current delimiters, rebuilt only when one
// changes (rebuild_tables).
struct delimiter_tables {
  text_run_stops run;     // what ends a text run
  text_run_stops arg_run; // inside an argument: the parentheses, comma too
  bool quote_stops[256];  // the bytes that may begin a quote delimiter; NUL
  // White space that next_token reads as one-byte tokens, which an
  // argument drops at its start.
  bool space_tokens[256];
  quote_bytes quotes; // the quotes' first bytes, for quote_close
  token_start_table starts;
};
delimiter_tables tables;

// What the last text run leaves for the next read; see the rules above.
struct run_cache {
  // The rest of a run over several lines of a file, cut short for the
  // output: the next run is that rest, without a scan.
  input_block *rest_block = nullptr;
  char *rest_start = nullptr;
  char *rest_end = nullptr;
  // Where the last run ended, when it was not cut short: a run asked for
  // there again, with nothing read in between, is empty.
  input_block *end_block = nullptr;
  const char *end_at = nullptr;
  bool end_argument = false;
  uint64_t end_pops = 0; // input_pops when it was noted

  // A token read moves the input on.
  void forget() {
    rest_block = nullptr;
    end_block = nullptr;
  }
  bool rest_starts(const input_block *b, const char *p) const {
    return rest_block == b && rest_start == p;
  }
  bool ended_at(const input_block *b, const char *p, bool argument) const {
    return end_block == b && end_at == p && end_argument == argument &&
           end_pops == input_pops;
  }
  void note_rest(input_block *b, char *start, char *end) {
    rest_block = b;
    rest_start = start;
    rest_end = end;
  }
  void note_end(input_block *b, const char *at, bool argument) {
    rest_block = nullptr;
    end_block = b;
    end_at = at;
    end_argument = argument;
    end_pops = input_pops;
  }
};
run_cache runs;

} // namespace

// A backtrace written from a signal handler may be reading the old text:
// it stays valid until the new one is in place. The text before the
// current one is kept in *PREVIOUS: changequote mostly switches between
// two pairs.
static void set_string(STRING *s, char **previous, const char *text) {
  char *old = s->string;
  char *now = *previous;
  if (now == nullptr || strcmp(now, text) != 0) {
    now = xstrdup(text);
    free(*previous);
  }
  s->string = now;
  s->length = strlen(text);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *previous = old;
}

static void rebuild_tables() {
  text_run_set_stops(&tables.run, lquote.string, bcomm.string, false);
  text_run_set_stops(&tables.arg_run, lquote.string, bcomm.string, true);
  for (bool &stop : tables.quote_stops)
    stop = false;
  tables.quote_stops[0] = true;
  tables.quote_stops[static_cast<unsigned char>(lquote.string[0])] = true;
  tables.quote_stops[static_cast<unsigned char>(rquote.string[0])] = true;
  quote_bytes_set(&tables.quotes, static_cast<unsigned char>(lquote.string[0]),
                  static_cast<unsigned char>(rquote.string[0]));

  tables.starts = default_token_starts;
  auto lq = static_cast<unsigned char>(lquote.string[0]);
  if (lq != '\0' && !is_word_start(lq))
    tables.starts.type[lq] =
        lquote.length == 1 && rquote.length == 1 ? TOKEN_STRING : TOKEN_EOF;
  if (bcomm.length > 0)
    tables.starts.type[static_cast<unsigned char>(bcomm.string[0])] = TOKEN_EOF;
  // A delimiter's first byte reads as no one-byte token.
  memcpy(tables.space_tokens, space_bytes.is, sizeof tables.space_tokens);
  tables.space_tokens[lq] = false;
  tables.space_tokens[static_cast<unsigned char>(bcomm.string[0])] = false;
}

void scanner_init() {
  trace_set_quotes(&lquote, &rquote);
  set_string(&lquote, &previous_lquote, "`");
  set_string(&rquote, &previous_rquote, "'");
  set_string(&bcomm, &previous_bcomm, "#");
  set_string(&ecomm, &previous_ecomm, "\n");
  rebuild_tables();
}

// Matches the delimiter S against the coming input. The consumed characters
// are pushed back unless the whole delimiter matched and CONSUME is set.
static bool match_input(const char *s, bool consume) {
  int ch = peek_input();
  if (ch != static_cast<unsigned char>(*s))
    return false;
  if (s[1] == '\0') {
    if (consume)
      next_char();
    return true;
  }
  next_char();
  int n = 1;
  bool result = false;
  for (const char *t = s + 1;; t++) {
    ch = peek_input();
    if (ch != static_cast<unsigned char>(*t))
      break;
    next_char();
    n++;
    if (t[1] == '\0') {
      if (consume)
        return true;
      result = true;
      break;
    }
  }
  struct obstack *obs = push_string_init();
  obstack_grow(obs, s, n);
  push_string_finish(false);
  return result;
}

// True when CH, already consumed, starts the delimiter S; the rest of S is
// consumed on success.
static inline bool starts(int ch, const STRING &s) {
  return ch == static_cast<unsigned char>(s.string[0]) && ch != '\0' &&
         (s.length == 1 || match_input(s.string + 1, true));
}

// Token text copied from the input is the open object of the arena: it is
// only emptied, never finished, so that a token costs no allocation.
static inline void empty_token_text() {
  obstack_blank_fast(
      &token_stack, -static_cast<ptrdiff_t>(obstack_object_size(&token_stack)));
  token_cut = SIZE_MAX;
}

static inline void token_add_char(int ch) {
  if (ch == '\0' && token_cut == SIZE_MAX)
    token_cut = obstack_object_size(&token_stack);
  obstack_1grow(&token_stack, ch);
}

// The next token from the argument block on top, without reading it as
// text: a comma, or an argument as a quoted string. TOKEN_EOF when the
// delimiters would read the text differently; the block is then text.
static token_type args_token(token_data *td, int64_t *line) {
  input_block *b = isp;
  text_ref *ref = b->u.u_a.ref;
  bool same = lquote.length == 1 && rquote.length == 1 &&
              lquote.string[0] == ref->lq && rquote.string[0] == ref->rq;
  char first = b->u.u_a.comma ? ',' : ref->lq;
  if (!same || (bcomm.length > 0 && bcomm.string[0] == first) ||
      is_word_start(static_cast<unsigned char>(ref->lq)) || ref->lq == ',' ||
      (!b->u.u_a.comma &&
       !argvec_balanced(ref->vec, b->u.u_a.pos, ref->lq, ref->rq))) {
    args_to_text(b);
    return TOKEN_EOF;
  }
  if (input_change) {
    current_file = b->file;
    current_line = b->line;
    input_change = false;
  }
  *line = current_line;
  if (b->u.u_a.comma) {
    b->u.u_a.comma = false;
    static char comma[] = ",";
    token_set_text(td, comma, 1);
    return TOKEN_COMMA;
  }
  // The text lives in the vector: the token holds it until the next one.
  text_ref_acquire(ref);
  token_refs.push_back(ref);
  token_data *arg = ref->vec->ptrs[b->u.u_a.pos];
  token_set_text(td, arg->u.u_t.text, arg->u.u_t.len);
  if (++b->u.u_a.pos == ref->end)
    pop_input();
  else
    b->u.u_a.comma = true;
  return TOKEN_STRING;
}

// The next byte of the top block B if it is at hand without reading: null
// for an exhausted string, a file whose buffer is used up, and the other
// kinds of block.
static inline char *top_text(const input_block *b) {
  if (b->type == INPUT_STRING)
    return *b->u.u_s.string != '\0' ? b->u.u_s.string : nullptr;
  if (b->type == INPUT_FILE && !b->u.u_f.end &&
      b->u.u_f.rb->ptr < b->u.u_f.rb->end)
    return b->u.u_f.rb->ptr;
  return nullptr;
}

// Copies the rest of a word from the top sources.
static void scan_word_rest() {
  for (;;) {
    input_block *b = isp;
    if (b != nullptr && !input_change) {
      if (b->type == INPUT_STRING) {
        char *s = b->u.u_s.string;
        char *p = s;
        while (word_chars.word[static_cast<unsigned char>(*p)])
          p++;
        if (p != s) {
          obstack_grow(&token_stack, s, p - s);
          b->u.u_s.string = p;
        }
        if (*p != '\0')
          return;
      } else if (b->type == INPUT_FILE && !start_of_input_line) {
        read_buffer *rb = b->u.u_f.rb;
        char *s = rb->ptr;
        char *p = s;
        while (p < rb->end && word_chars.word[static_cast<unsigned char>(*p)])
          p++;
        if (p != s) {
          obstack_grow(&token_stack, s, p - s);
          rb->ptr = p;
        }
        if (p < rb->end)
          return;
      }
    }
    // Mostly the word ends where the text below begins.
    if (b != nullptr && exhausted(b) && b->prev != nullptr) {
      const char *t = top_text(b->prev);
      if (t != nullptr && !word_chars.word[static_cast<unsigned char>(*t)])
        return;
    }
    int ch = peek_input();
    if (ch >= 256 || !word_chars.word[ch])
      return;
    obstack_1grow(&token_stack, next_char());
  }
}

// The unread text of the top block when it can be scanned in place: a
// string block with text left, or a file block with buffered bytes. In a
// string a NUL ends the text; in a file it is a byte like any other.
struct text_span {
  char *p;
  char *end;       // *end is NUL
  read_buffer *rb; // of a file block
  bool file;
};

// After a change of the input stack, the location becomes that of B, the
// block read next.
static inline void make_current(const input_block *b) {
  if (input_change) {
    current_file = b->file;
    current_line = b->line;
    input_change = false;
  }
}

// The top block's span, with the block's location made current as reading
// its next character would make it. With POP, exhausted expansions on top
// are popped first, as reading pops them.
static inline bool top_span(text_span *span, bool pop = false) {
  input_block *b;
  for (;;) {
    b = isp;
    if (b == nullptr)
      return false;
    if (b->type != INPUT_STRING)
      break;
    char *p = b->u.u_s.string;
    if (*p != '\0') {
      make_current(b);
      *span = {p, b->u.u_s.end, nullptr, false};
      return true;
    }
    if (!pop)
      return false;
    pop_input();
  }
  if (b->type != INPUT_FILE || b->u.u_f.end)
    return false;
  read_buffer *rb = b->u.u_f.rb;
  if (rb->ptr >= rb->end)
    return false;
  make_current(b);
  file_start_line(b);
  *span = {rb->ptr, rb->end, rb, true};
  return true;
}

// How far the storage of SPAN may be read.
static inline const char *span_readable(const text_span &span) {
  return span.file ? read_buffer_readable(span.rb) : span.end + 1;
}

// The first of the 16 bytes from P that may begin a quote delimiter or is a
// NUL, or null: most quoted strings are short, and their bytes go one at a
// time (a NUL at the end of the text stops this loop in time).
static inline char *near_quote_byte(char *p) {
  for (int i = 0; i < 16; i++, p++)
    if (tables.quote_stops[static_cast<unsigned char>(*p)])
      return p;
  return nullptr;
}

// The first byte of [P, end of SPAN] that may begin a quote delimiter, or
// a NUL: the first bytes one at a time, the rest blockwise.
static inline char *find_quote_byte(char *p, const text_span &span) {
  if (char *q = near_quote_byte(p))
    return q;
  p += 16;
  return const_cast<char *>(
      find_byte_of(p, span.end, span_readable(span),
                   static_cast<unsigned char>(lquote.string[0]),
                   static_cast<unsigned char>(rquote.string[0])));
}

// Consumes the top block's text up to P, which lies in its span.
static void consume_to(const text_span &span, char *p) {
  if (span.file)
    file_consume(isp, p, count_newlines(span.p, p));
  else
    isp->u.u_s.string = p;
}

// The same for P past the first byte of SPAN, with no newline between.
static inline void consume_in_line(const text_span &span, char *p) {
  if (span.file) {
    isp->u.u_f.rb->ptr = p;
    start_of_input_line = p[-1] == '\n';
  } else {
    isp->u.u_s.string = p;
  }
}

static token_type read_token(token_data *td, int64_t *line);

// Consumes the file block's bytes up to TO, a token from FROM; returns TYPE.
[[gnu::noinline]] static token_type consume_file_token(char *from, char *to,
                                                       token_type type) {
  file_consume(isp, to, count_newlines(from, to));
  return type;
}

// The quoted string [S, Q), Q its right quote, as the token; returns where
// the input goes on, past the comma or closing parenthesis that ends an
// ARGUMENT there.
static inline char *quoted_token(token_data *td, char *s, char *q,
                                 bool argument) {
  token_set_text(td, s, static_cast<size_t>(q - s));
  char *after = q + 1;
  if (argument) {
    auto type = static_cast<token_type>(
        tables.starts.type[static_cast<unsigned char>(*after)]);
    if (type == TOKEN_COMMA || type == TOKEN_CLOSE) {
      scanner_detail::quoted_argument_end = type;
      after++;
    }
  }
  return after;
}

// A quoted string, its left quote one byte at P, the start of the top
// block's span [P, END) (RB for a file block), that ends in the span: its
// text is left there for the token, and consumed. One that goes on beyond
// the span or holds a NUL is left to the general reader. At the start of
// an ARGUMENT, a comma or closing parenthesis right after the string is
// consumed too, as take_delimiter would read it, and noted for
// argument_end.
[[gnu::noinline]] static token_type
quoted_in_span(char *p, char *end, read_buffer *rb, token_data *td,
               int64_t *line, bool argument) {
  const char *readable = rb != nullptr ? read_buffer_readable(rb) : end + 1;
  char *q = const_cast<char *>(quote_close(p + 1, readable, tables.quotes));
  if (*q == '\0')
    return read_token(td, line);
  char *after = quoted_token(td, p + 1, q, argument);
  if (rb != nullptr)
    return consume_file_token(p, after, TOKEN_STRING);
  isp->u.u_s.string = after;
  return TOKEN_STRING;
}

static void scan_string(const char *file, int64_t line) {
  int quote_level = 1;
  bool bulk = lquote.length == 1 && rquote.length == 1;
  char lq = lquote.string[0];
  char rq = rquote.string[0];

  for (;;) {
    int ch = CHAR_END_OF_INPUT;
    input_block *b = isp;
    if (args_blocks > 0 && b != nullptr && b->type != INPUT_FILE &&
        args_on_top()) {
      b = isp;
      // Quoted arguments that keep the nesting as it is pass as a reference.
      text_ref *ref = b->u.u_a.ref;
      if (bulk && ref->lq == lq && ref->rq == rq &&
          argvec_balanced(ref->vec, b->u.u_a.pos, ref->lq, ref->rq)) {
        if (b->u.u_a.comma)
          obstack_1grow(&token_stack, ',');
        if (b->u.u_a.pos == ref->start) {
          text_ref_acquire(ref);
        } else {
          ref =
              text_ref_new(ref->vec, b->u.u_a.pos, ref->end, ref->lq, ref->rq);
        }
        append_ref_mark(&token_stack, ref, &token_refs);
        pop_input();
        continue;
      }
      args_to_text(b);
    }
    text_span span;
    if (top_span(&span)) {
      // Copy up to the next byte that may begin a delimiter; with one-byte
      // quotes, count the nesting on the way.
      char *p = span.p;
      bool delimiter = false;
      for (;;) {
        p = find_quote_byte(p, span);
        if (*p == '\0' && (p == span.end || !span.file))
          break; // the text at hand is used up
        if (*p == '\0') {
          // A NUL read from a file ends the token's text there.
          if (token_cut == SIZE_MAX)
            token_cut = obstack_object_size(&token_stack) +
                        static_cast<size_t>(p - span.p);
          p++;
        } else if (!bulk) {
          delimiter = true;
          break;
        } else if (*p == rq) {
          if (--quote_level == 0) {
            obstack_grow(&token_stack, span.p, p - span.p);
            consume_to(span, p + 1);
            return;
          }
          p++;
        } else {
          quote_level++;
          p++;
        }
      }
      obstack_grow(&token_stack, span.p, p - span.p);
      if (!delimiter) {
        consume_to(span, p);
        continue;
      }
      ch = static_cast<unsigned char>(*p);
      consume_to(span, p + 1);
    } else {
      ch = next_char();
    }

    if (ch == CHAR_END_OF_INPUT)
      qz_error_at_line(EXIT_FAILURE, 0, file, line,
                       "ERROR: end of file in string");

    if (starts(ch, rquote)) {
      if (--quote_level == 0)
        return;
      obstack_grow(&token_stack, rquote.string, rquote.length);
    } else if (starts(ch, lquote)) {
      quote_level++;
      obstack_grow(&token_stack, lquote.string, lquote.length);
    } else {
      token_add_char(ch);
    }
  }
}

// Ends the token whose text is the open object of the token arena.
static inline token_type finish_token(token_data *td, token_type type) {
  size_t len = obstack_object_size(&token_stack);
  obstack_1grow(&token_stack, '\0');
  token_set_text(td, static_cast<char *>(obstack_base(&token_stack)),
                 len < token_cut ? len : token_cut);
  td->refs = !token_refs.empty();
  return type;
}

// Reads a token from whatever source is on top, a character at a time
// where need be.
[[gnu::noinline]] static token_type read_token(token_data *td, int64_t *line) {
  empty_token_text();
  int64_t dummy;
  if (line == nullptr)
    line = &dummy;
  if (isp != nullptr && isp->type == INPUT_ARGS) {
    token_type t = args_token(td, line);
    if (t != TOKEN_EOF)
      return t;
  }

  int ch = next_char();
  if (ch == CHAR_END_OF_INPUT)
    return TOKEN_EOF;
  if (ch == CHAR_BUILTIN) {
    td->type = TOKEN_FUNC;
    td->refs = false;
    td->u.func = popped_func;
    return TOKEN_MACDEF;
  }

  const char *file = current_file;
  *line = current_line;

  token_type type;
  if (starts(ch, bcomm)) {
    obstack_grow(&token_stack, bcomm.string, bcomm.length);
    for (;;) {
      ch = next_char();
      if (ch == CHAR_END_OF_INPUT)
        qz_error_at_line(EXIT_FAILURE, 0, file, *line,
                         "ERROR: end of file in comment");
      if (starts(ch, ecomm))
        break;
      token_add_char(ch);
    }
    obstack_grow(&token_stack, ecomm.string, ecomm.length);
    type = TOKEN_STRING;
  } else if (is_word_start(ch)) {
    obstack_1grow(&token_stack, ch);
    scan_word_rest();
    type = TOKEN_WORD;
  } else if (starts(ch, lquote)) {
    scan_string(file, *line);
    type = TOKEN_STRING;
  } else {
    switch (ch) {
    case '(':
      type = TOKEN_OPEN;
      break;
    case ',':
      type = TOKEN_COMMA;
      break;
    case ')':
      type = TOKEN_CLOSE;
      break;
    default:
      type = TOKEN_SIMPLE;
      break;
    }
    token_add_char(ch);
  }
  return finish_token(td, type);
}

// Whether the text below the top block, a string, goes on with a byte
// that is no word character and that a peek reads in place: a word at the
// end of the top block's text then ends there.
static inline bool word_ends_below() {
  const input_block *below = isp->prev;
  const char *t =
      isp->type == INPUT_STRING && below != nullptr ? top_text(below) : nullptr;
  if (t == nullptr)
    return false;
  auto c = static_cast<unsigned char>(*t);
  return !word_chars.word[c] && tables.starts.type[c] != TOKEN_EOF;
}

// The word token [S, P) that word_in_span could not leave at once where it
// is. With AT_END, P is the end of the top block's text: the word stays
// there when the text below ends it, else it is copied with what follows
// in the blocks below.
[[gnu::noinline]] static token_type copy_word(token_data *td, char *s,
                                              const char *p, bool at_end) {
  if (at_end && word_ends_below()) {
    token_set_text(td, s, static_cast<size_t>(p - s));
    return TOKEN_WORD;
  }
  empty_token_text();
  obstack_grow(&token_stack, s, p - s);
  if (at_end)
    scan_word_rest();
  return finish_token(td, TOKEN_WORD);
}

// The word token at the start of SPAN, whose characters in the span end at
// P: consumed, and left in the text where it is complete there, unless a
// peek at what follows could read on (a delimiter of several bytes) and
// move it.
static inline token_type word_in_span(const text_span &span, char *p,
                                      token_data *td) {
  consume_in_line(span, p);
  if (p != span.end &&
      tables.starts.type[static_cast<unsigned char>(*p)] != TOKEN_EOF) {
    token_set_text(td, span.p, static_cast<size_t>(p - span.p));
    return TOKEN_WORD;
  }
  return copy_word(td, span.p, p, p == span.end);
}

// The token at the start of SPAN, the top block's text, taken from there
// where it can be.
[[gnu::always_inline]] static inline token_type
token_in_span(const text_span &span, token_data *td, int64_t *line,
              bool argument = false) {
  auto c = static_cast<unsigned char>(*span.p);
  auto type = static_cast<token_type>(tables.starts.type[c]);
  if (line != nullptr)
    *line = current_line;
  switch (type) {
  case TOKEN_EOF:
    return read_token(td, line);
  case TOKEN_WORD: {
    char *p = span.p + 1;
    while (word_chars.word[static_cast<unsigned char>(*p)])
      p++;
    return word_in_span(span, p, td);
  }
  case TOKEN_STRING:
    return quoted_in_span(span.p, span.end, span.rb, td, line, argument);
  default:
    consume_in_line(span, span.p + 1);
    token_set_text(td, byte_texts.text[c], 1);
    return type;
  }
}

// With references to release, or exhausted expansions on top.
[[gnu::noinline]] static token_type next_token_1(token_data *td,
                                                 int64_t *line) {
  if (!token_refs.empty())
    ref_list_release(&token_refs);
  text_span span;
  if (!top_span(&span, true))
    return read_token(td, line);
  return token_in_span(span, td, line);
}

token_type read_token_plain(token_data *td, int64_t *line) {
  runs.forget();
  if (!token_refs.empty())
    ref_list_release(&token_refs);
  return read_token(td, line);
}

token_type next_token(token_data *td, int64_t *line) {
  runs.forget();
  // Most tokens lie in the top block's text and are taken from it directly.
  text_span span;
  if (!token_refs.empty() || !top_span(&span))
    return next_token_1(td, line);
  return token_in_span(span, td, line);
}

// The run at the start of the top block's text [S, END) (RB for a file
// block) that next_token_or_run did not rule out, as a token; its scan
// begins at FROM, past a word at its start that names no macro, and with a
// null FROM it is what the last run left.
[[gnu::noinline]] static token_type
take_text_run(char *s, char *end, read_buffer *rb, const char *from,
              token_data *td, bool argument) {
  const text_span span = {s, end, rb, rb != nullptr};
  char *p;
  if (from == nullptr) {
    p = runs.rest_end;
  } else {
    const text_run_stops &stops = argument ? tables.arg_run : tables.run;
    p = const_cast<char *>(text_run_end(from, span.end, span_readable(span),
                                        stops,
                                        !span.file && word_ends_below()));
  }
  bool cut = false;

  // Writing the run may make the output report something (a diversion
  // moved to a file, a failed write), located at the current line. A run
  // over several lines of a file is therefore no longer than the output
  // takes without a report; the line on which a report can happen goes on
  // its own, as if the input were read a line at a time. The text of an
  // argument is not written.
  size_t length = static_cast<size_t>(p - span.p);
  if (!span.file) {
    isp->u.u_s.string = p;
  } else {
    // Short runs are counted at once; for long ones, first whether they
    // hold a newline before their last byte.
    size_t lines = 0;
    bool several;
    if (length <= 32) {
      for (const char *q = span.p; q < p; q++)
        lines += *q == '\n';
      several = lines > static_cast<size_t>(p[-1] == '\n');
    } else {
      several = memchr(span.p, '\n', length - 1) != nullptr;
      lines = SIZE_MAX;
    }
    if (!argument && several) {
      size_t room = output_quiet_room();
      if (length > room) {
        char *nl = static_cast<char *>(memrchr(span.p, '\n', room));
        if (nl == nullptr)
          nl = static_cast<char *>(memchr(span.p + room, '\n', length - room));
        runs.note_rest(isp, nl + 1, p);
        cut = true;
        p = nl + 1;
        length = static_cast<size_t>(p - span.p);
        lines = SIZE_MAX;
      }
    }
    file_consume(isp, p, lines != SIZE_MAX ? lines : count_newlines(span.p, p));
  }
  if (!cut)
    runs.note_end(isp, p, argument);
  token_set_text(td, span.p, length);
  td->refs = false;
  return TOKEN_SIMPLE;
}

// A word at the start of the top block's text [S, END) (RB for a file
// block) that reaches its end: the start of a run when the text below ends
// it and it names no macro, else a token.
[[gnu::noinline]] static token_type word_at_end(char *s, char *end,
                                                read_buffer *rb, token_data *td,
                                                bool argument) {
  auto n = static_cast<size_t>(end - s);
  if (rb == nullptr && word_ends_below() &&
      !symtab_word_may_name(symtab_word_head(s, n), n))
    return take_text_run(s, end, rb, end, td, argument);
  runs.forget();
  const text_span span = {s, end, rb, rb != nullptr};
  return word_in_span(span, end, td);
}

// The run at the start of SPAN, the text of a string block on top, as a
// token. Most runs in an expansion's text are a few bytes up to a delimiter
// or its end: those are taken at once.
[[gnu::always_inline]] static inline token_type
run_in_text(const text_span &span, token_data *td, const text_run_stops &stops,
            bool argument) {
  if (span.end - span.p > 16)
    return take_text_run(span.p, span.end, nullptr, span.p, td, argument);
  char *p = span.p + 1;
  while (stops.cls[static_cast<unsigned char>(*p)] == CLASS_PLAIN)
    p++;
  if (stops.cls[static_cast<unsigned char>(*p)] != CLASS_STOP)
    return take_text_run(span.p, span.end, nullptr, p, td, argument);
  isp->u.u_s.string = p;
  runs.note_end(isp, p, argument);
  token_set_text(td, span.p, static_cast<size_t>(p - span.p));
  td->refs = false;
  return TOKEN_SIMPLE;
}

// next_token_or_run with references to release, or exhausted expansions on
// top.
[[gnu::noinline]] static token_type next_piece_1(token_data *td, int64_t *line,
                                                 bool argument) {
  if (!token_refs.empty())
    ref_list_release(&token_refs);
  if (isp == nullptr || !exhausted(isp))
    return next_token_or_run(td, line, argument);
  // What follows a used-up expansion is mostly a delimiter, or a separator
  // before the next call: a token, which is cheaper to read than a run.
  runs.forget();
  return next_token_1(td, line);
}

// The text run or token at the start of SPAN, the top block's text, which
// is a file's when FILE.
template <bool File>
[[gnu::always_inline]] static inline token_type
piece_in_span(const text_span &span, token_data *td, int64_t *line,
              bool argument) {
  if (line != nullptr)
    *line = current_line;
  if (File && runs.rest_starts(isp, span.p) && !argument)
    return take_text_run(span.p, span.end, span.rb, nullptr, td, argument);
  const text_run_stops &stops = argument ? tables.arg_run : tables.run;
  auto cls = stops.cls[static_cast<unsigned char>(*span.p)];
  if (cls == CLASS_STOP || runs.ended_at(isp, span.p, argument)) {
    runs.forget();
    return token_in_span(span, td, line);
  }
  if (cls != CLASS_WORD)
    return File ? take_text_run(span.p, span.end, span.rb, span.p, td, argument)
                : run_in_text(span, td, stops, argument);
  // Most often a macro's name: the token read now, scanned once. Else the
  // run goes on behind it.
  char *q = span.p + 1;
  while (word_chars.word[static_cast<unsigned char>(*q)])
    q++;
  if (q == span.end)
    return word_at_end(span.p, span.end, span.rb, td, argument);
  auto n = static_cast<size_t>(q - span.p);
  if (!symtab_word_may_name(symtab_word_head(span.p, n), n))
    return take_text_run(span.p, span.end, span.rb, q, td, argument);
  runs.forget();
  return word_in_span(span, q, td);
}

token_type next_token_or_run(token_data *td, int64_t *line, bool argument) {
  text_span span;
  if (!token_refs.empty() || !top_span(&span)) {
    if (token_refs.empty() && (isp == nullptr || !exhausted(isp))) {
      runs.forget();
      return read_token(td, line);
    }
    return next_piece_1(td, line, argument);
  }
  return span.file ? piece_in_span<true>(span, td, line, argument)
                   : piece_in_span<false>(span, td, line, argument);
}

// take_args_ref where the top is no text to read.
[[gnu::noinline]] static text_ref *take_args_ref_1() {
  if (!args_on_top())
    return nullptr;
  input_block *b = isp;
  if (b->u.u_a.comma)
    return nullptr;
  text_ref *ref = b->u.u_a.ref;
  input_block *below = b->prev;
  while (below != nullptr && below->type == INPUT_STRING &&
         *below->u.u_s.string == '\0')
    below = below->prev;
  char lq = ref->lq;
  if (lquote.length != 1 || rquote.length != 1 || lquote.string[0] != lq ||
      rquote.string[0] != ref->rq ||
      is_word_start(static_cast<unsigned char>(lq)) || lq == ',' || lq == ')' ||
      (bcomm.length > 0 && (bcomm.string[0] == lq || bcomm.string[0] == ',' ||
                            bcomm.string[0] == ')')) ||
      below == nullptr || below->type != INPUT_STRING ||
      *below->u.u_s.string != ')' ||
      !argvec_balanced(ref->vec, b->u.u_a.pos, lq, ref->rq))
    return nullptr;
  if (b->u.u_a.pos == ref->start)
    text_ref_acquire(ref);
  else
    ref = text_ref_new(ref->vec, b->u.u_a.pos, ref->end, lq, ref->rq);
  pop_input();
  next_char(); // the parenthesis
  return ref;
}

text_ref *take_args_ref() {
  // Mostly there is text on top: no call, no saved register.
  input_block *b = isp;
  if (b == nullptr || b->type == INPUT_FILE ||
      (b->type == INPUT_STRING && *b->u.u_s.string != '\0'))
    return nullptr;
  return take_args_ref_1();
}

// Argument collection skips some one-byte tokens at the start of the top
// block's text without making tokens of them. The text, when there is one
// at hand and no token's references are to be released first:
static inline const char *peek_top_text() {
  return token_refs.empty() && isp != nullptr ? top_text(isp) : nullptr;
}
// Consumes it up to P, within one line, as next_token would read it.
static inline void consume_top_text(const char *p) {
  runs.forget();
  input_block *b = isp;
  if (b->type == INPUT_STRING) {
    make_current(b);
    b->u.u_s.string = const_cast<char *>(p);
    return;
  }
  text_span span;
  top_span(&span);
  consume_in_line(span, const_cast<char *>(p));
}
token_type take_delimiter(unsigned types) {
  const char *s = peek_top_text();
  if (s == nullptr)
    return TOKEN_EOF;
  auto type = static_cast<token_type>(
      tables.starts.type[static_cast<unsigned char>(*s)]);
  if ((types >> type & 1) == 0)
    return TOKEN_EOF;
  consume_top_text(s + 1);
  return type;
}

bool take_open_in_place() {
  // The location would change with a block newly on top, or a new line.
  return !input_change && !start_of_input_line &&
         take_delimiter(1u << TOKEN_OPEN) != TOKEN_EOF;
}

// A quoted argument at P in the text of the string block B on top, the
// left quote one byte: read as quoted_in_span reads it, but a string that
// closes in its first block is taken here, without a call.
static inline token_type quoted_argument_in_text(input_block *b, char *p,
                                                 token_data *td) {
  char *end = b->u.u_s.end;
#if defined(__SSE2__)
  // The NUL at END is readable.
  char *s = p + 1;
  if (end + 1 - s >= 16 || block_in_page(s)) {
    const __m128i vl =
        _mm_load_si128(reinterpret_cast<const __m128i *>(tables.quotes.left));
    const __m128i vr =
        _mm_load_si128(reinterpret_cast<const __m128i *>(tables.quotes.right));
    char *q = const_cast<char *>(quote_close_first(s, vl, vr));
    if (q != nullptr && *q != '\0') {
      b->u.u_s.string = quoted_token(td, s, q, true);
      return TOKEN_STRING;
    }
  }
#endif
  return quoted_in_span(p, end, nullptr, td, nullptr, true);
}

token_type next_argument_token(token_data *td) {
  scanner_detail::quoted_argument_end = TOKEN_EOF;
  // Mostly an expansion's text is on top: its white space is dropped where
  // it lies (in a file a newline would end the line), and no argument
  // block can come first.
  input_block *b = isp;
  if (token_refs.empty() && b != nullptr && b->type == INPUT_STRING) {
    char *p = b->u.u_s.string;
    while (tables.space_tokens[static_cast<unsigned char>(*p)])
      p++;
    if (p != b->u.u_s.string || *p != '\0') {
      runs.forget();
      make_current(b);
      b->u.u_s.string = p;
    }
    if (*p != '\0') {
      if (tables.starts.type[static_cast<unsigned char>(*p)] == TOKEN_STRING)
        return quoted_argument_in_text(b, p, td);
      return token_in_span({p, b->u.u_s.end, nullptr, false}, td, nullptr,
                           true);
    }
  }
  // The token is read as next_token reads it.
  text_span span;
  if (token_refs.empty() && top_span(&span)) {
    runs.forget();
    return token_in_span(span, td, nullptr, true);
  }
  if (args_blocks > 0)
    return TOKEN_EOF;
  return next_token(td, nullptr);
}

// Tests whether the coming input starts delimiter S without consuming it.
static bool peek_delim(int ch, const STRING &s) {
  if (s.length == 0 || ch != static_cast<unsigned char>(s.string[0]))
    return false;
  return s.length == 1 || match_input(s.string, false);
}

token_type peek_token() {
  const char *s = isp != nullptr ? top_text(isp) : nullptr;
  if (s != nullptr) {
    auto type = static_cast<token_type>(
        tables.starts.type[static_cast<unsigned char>(*s)]);
    if (type != TOKEN_EOF)
      return type;
  }
  int ch = peek_input();
  if (ch == CHAR_END_OF_INPUT)
    return TOKEN_EOF;
  if (ch == CHAR_BUILTIN)
    return TOKEN_MACDEF;
  if (peek_delim(ch, bcomm))
    return TOKEN_STRING;
  if (is_word_start(ch))
    return TOKEN_WORD;
  if (peek_delim(ch, lquote))
    return TOKEN_STRING;
  switch (ch) {
  case '(':
    return TOKEN_OPEN;
  case ',':
    return TOKEN_COMMA;
  case ')':
    return TOKEN_CLOSE;
  default:
    return TOKEN_SIMPLE;
  }
}

void set_quotes(const char *lq, const char *rq) {
  if (lq == nullptr) {
    lq = "`";
    rq = "'";
  } else if (rq == nullptr || (*lq != '\0' && *rq == '\0')) {
    rq = "'";
  }
  set_string(&lquote, &previous_lquote, lq);
  set_string(&rquote, &previous_rquote, rq);
  rebuild_tables();
}

void set_comment(const char *bc, const char *ec) {
  if (bc == nullptr) {
    bc = "";
    ec = "";
  } else if (ec == nullptr || (*bc != '\0' && *ec == '\0')) {
    ec = "\n";
  }
  set_string(&bcomm, &previous_bcomm, bc);
  set_string(&ecomm, &previous_ecomm, ec);
  rebuild_tables();
}
