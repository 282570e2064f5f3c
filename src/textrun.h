// Block scanning of plain text (textrun.cpp): where a run of text that the
// expansion loop would copy unchanged ends, newline counts, and the search
// for delimiter bytes, a block of bytes at a time where the machine allows.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Whether the 16 bytes at P lie in the page of P: loading them cannot fault
// even where the storage of the text ends before them. The quoted-string
// scan loads a string's first block so when less is known to be readable;
// it reads past the text only where a NUL ends the text in the block, and
// uses no byte past the NUL.
inline bool block_in_page(const char *p) {
  return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 16;
}

// Such a load: the sanitizer would report the bytes past the storage.
[[gnu::no_sanitize_address]] inline __m128i load_in_page(const char *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// For quote_close: where in the block C the string closes with LEVEL quotes
// open at its start, or a NUL lies, as a mask of bytes; *LEVEL becomes the
// level after the block. Each byte adds its change of the level (+1 for the
// left quote, -1 for the right one) to a prefix sum over the block, and the
// string closes at the first byte where the sum falls to minus the level:
// one branch per block and none per quote byte, for quoted text is mostly
// nested quotes, and a branch at each of them mispredicts.
inline unsigned quote_close_mask(__m128i c, __m128i vl, __m128i vr,
                                 __m128i target, int *level) {
  __m128i right = _mm_cmpeq_epi8(c, vr);
  // A byte that is both quotes closes.
  __m128i left = _mm_andnot_si128(right, _mm_cmpeq_epi8(c, vl));
  __m128i sum = _mm_sub_epi8(right, left);
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 1));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
  *level += static_cast<signed char>(_mm_extract_epi16(sum, 7) >> 8);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_cmpeq_epi8(sum, target), _mm_cmpeq_epi8(c, _mm_setzero_si128()))));
}

// Where the string whose text starts at P closes, or a NUL lies, when that
// is in its first 16 bytes with no left quote before it, else null: most
// strings close so, and that needs no sums. The 16 bytes must be readable
// or in the page of P.
inline const char *quote_close_first(const char *p, __m128i vl, __m128i vr) {
  __m128i c = load_in_page(p);
  __m128i right = _mm_cmpeq_epi8(c, vr);
  auto stops = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(right, _mm_cmpeq_epi8(c, _mm_setzero_si128()))));
  auto lefts = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_andnot_si128(right, _mm_cmpeq_epi8(c, vl))));
  if (stops != 0 && (lefts & ((stops & -stops) - 1)) == 0)
    return p + __builtin_ctz(stops);
  return nullptr;
}
#endif

// The right quote that closes a quoted string whose text starts at P, with
// the quotes Q (a byte that is both closes), or the first NUL before it,
// which the text must hold; READABLE as for text_run_end. Inline: the
// scanner calls it for every quoted string, and a call would make it save
// its registers.
inline const char *quote_close(const char *p, const char *readable,
                               const quote_bytes &q) {
  int level = 1;
#if defined(__SSE2__)
  const __m128i vl = _mm_load_si128(reinterpret_cast<const __m128i *>(q.left));
  const __m128i vr = _mm_load_si128(reinterpret_cast<const __m128i *>(q.right));
  // Short strings at the end of their text are common too.
  if (readable - p >= 16 || block_in_page(p)) {
    if (const char *close = quote_close_first(p, vl, vr))
      return close;
    if (unsigned mask = quote_close_mask(load_in_page(p), vl, vr,
                                         _mm_set1_epi8(-1), &level))
      return p + __builtin_ctz(mask);
    // The block held no NUL: the text goes on past it.
    for (p += 16; readable - p >= 16; p += 16) {
      // Long strings are mostly plain text.
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      __m128i any = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(b, vl), _mm_cmpeq_epi8(b, vr)),
          _mm_cmpeq_epi8(b, _mm_setzero_si128()));
      if (_mm_movemask_epi8(any) == 0)
        continue;
      // A sum stays within -16..16: a level above that cannot close here.
      const __m128i target =
          _mm_set1_epi8(static_cast<char>(level <= 16 ? -level : -128));
      if (unsigned mask = quote_close_mask(b, vl, vr, target, &level))
        return p + __builtin_ctz(mask);
    }
  }
#else
  (void)readable;
#endif
  unsigned char lq = q.left[0], rq = q.right[0];
  for (;; p++) {
    auto c = static_cast<unsigned char>(*p);
    if (c == rq) {
      if (--level == 0)
        return p;
    } else if (c == lq) {
      level++;
    } else if (c == '\0') {
      return p;
    }
  }
}
