// Block scanning of plain text (textrun.cpp): where a run of text that the
// expansion loop would copy unchanged ends, newline counts, and the search
// for delimiter bytes, a block of bytes at a time where the machine allows.
#pragma once

#include <cstddef>

// A word is a letter or "_" followed by letters, digits and "_"; bytes above
// 127 are none of these.
constexpr bool is_word_start(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_word_char(int c) {
  return is_word_start(c) || (c >= '0' && c <= '9');
}

struct word_char_table {
  bool word[256];
  constexpr word_char_table() : word() {
    for (int c = 0; c < 256; c++)
      word[c] = is_word_char(c);
  }
};
inline constexpr word_char_table word_chars;

enum text_run_class : unsigned char { CLASS_PLAIN, CLASS_WORD, CLASS_STOP };

// What ends a text run besides words that name a macro: NUL, the first
// bytes of the left quote and of the begin-comment delimiter, and in the
// text of an argument the parentheses and the comma.
struct text_run_stops {
  unsigned char byte[2]; // NUL where the delimiter is empty
  unsigned char cls[256];
  bool argument;
  bool blockwise; // neither byte is a word character
};

void text_run_set_stops(text_run_stops *stops, const char *lquote,
                        const char *bcomm, bool argument);

// The end of the longest prefix of [P, END) made of bytes that start no
// token but a single character (no stop byte, no letter or "_"), and of
// words that the symbol table's filter says name no macro and that end
// before END; a word that reaches END may go on in what follows, unless
// CLOSED says that what follows starts no word. *END must be NUL; the
// storage may be read up to READABLE, which is beyond END.
const char *text_run_end(const char *p, const char *end, const char *readable,
                         const text_run_stops &stops, bool closed);

size_t count_newlines(const char *p, const char *end);

// The first byte in [P, END] that is A, B or NUL; *END must be NUL, and
// READABLE as for text_run_end.
const char *find_byte_of(const char *p, const char *end, const char *readable,
                         unsigned char a, unsigned char b);

// A pair of one-byte quotes, each repeated over a block for quote_close.
struct quote_bytes {
  alignas(16) unsigned char left[16];
  alignas(16) unsigned char right[16];
};
void quote_bytes_set(quote_bytes *q, unsigned char lq, unsigned char rq);

// The right quote that closes a quoted string whose text starts at P, with
// the quotes Q (a byte that is both closes), or the first NUL before it,
// which the text must hold; READABLE as for text_run_end.
const char *quote_close(const char *p, const char *readable,
                        const quote_bytes &q);
