// Block scanning of plain text.
//
// Where SSE2 is at hand, 64 bytes are classified at once into bit masks of
// word characters, letters and stop bytes; words are then taken from the
// masks and tested against the symbol table's filter of names by their
// first eight bytes and length, so a byte of prose costs a few instructions
// and no branch of its own. Elsewhere, and for the last bytes of a block
// that cannot be read past its end, a loop over a class table does the
// same.

#include "textrun.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "symtab.h"

namespace {

inline bool is_word(char c) {
  return word_chars.word[static_cast<unsigned char>(c)];
}

// A word that may name a macro ends the run; the token read next finds out
// whether it does, so the table is searched once for it either way.
inline bool word_may_name(size_t len, uint64_t head) {
  return symtab_word_may_name(head, len);
}

// Reads the run one byte at a time until it ends (*DONE set) or, at a token
// boundary, P has reached UNTIL. *END is NUL, which stops both loops.
[[gnu::always_inline]] inline const char *
run_bytes(const char *p, const char *end, const char *until,
          const text_run_stops &stops, bool closed, bool *done) {
  *done = true;
  for (;;) {
    while (stops.cls[static_cast<unsigned char>(*p)] == CLASS_PLAIN)
      p++;
    if (stops.cls[static_cast<unsigned char>(*p)] == CLASS_STOP)
      return p;
    if (p >= until) {
      *done = false;
      return p;
    }
    const char *q = p + 1;
    while (is_word(*q))
      q++;
    size_t len = static_cast<size_t>(q - p);
    if ((q == end && !closed) || word_may_name(len, symtab_word_head(p, len)))
      return p;
    p = q;
  }
}

const char *run_end_bytes(const char *p, const char *end,
                          const text_run_stops &stops, bool closed) {
  bool done;
  return run_bytes(p, end, end, stops, closed, &done);
}

#if defined(__SSE2__)

struct block_masks {
  uint64_t word;   // letters, digits and "_"
  uint64_t letter; // letters and "_": where a word may start
  uint64_t stop;
};

inline uint64_t mask_of(__m128i v) {
  return static_cast<uint16_t>(_mm_movemask_epi8(v));
}

// Bytes equal to A, B or NUL among the 16 at P.
inline __m128i any_of(__m128i c, __m128i a, __m128i b) {
  __m128i zero = _mm_setzero_si128();
  return _mm_or_si128(_mm_cmpeq_epi8(c, zero),
                      _mm_or_si128(_mm_cmpeq_epi8(c, a), _mm_cmpeq_epi8(c, b)));
}

// In an argument, parentheses and commas stop the run too.
template <bool Argument>
inline void classify(const char *p, const text_run_stops &stops,
                     block_masks *m) {
  // x < n for unsigned bytes is x + 128 < n - 128 for signed ones.
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i from_a = _mm_set1_epi8(static_cast<char>(128 - 'a'));
  const __m128i letters = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i from_0 = _mm_set1_epi8(static_cast<char>(128 - '0'));
  const __m128i digits = _mm_set1_epi8(static_cast<char>(-128 + 10));
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i stop1 = _mm_set1_epi8(static_cast<char>(stops.byte[0]));
  const __m128i stop2 = _mm_set1_epi8(static_cast<char>(stops.byte[1]));
  __m128i stop[4];
  m->word = m->letter = 0;
  for (int i = 0; i < 4; i++) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
    __m128i letter = _mm_cmplt_epi8(
        _mm_add_epi8(_mm_or_si128(c, case_bit), from_a), letters);
    __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(c, from_0), digits);
    __m128i start = _mm_or_si128(letter, _mm_cmpeq_epi8(c, underscore));
    m->letter |= mask_of(start) << (16 * i);
    m->word |= mask_of(_mm_or_si128(start, digit)) << (16 * i);
    stop[i] = any_of(c, stop1, stop2);
    if (Argument)
      stop[i] = _mm_or_si128(
          stop[i],
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('(')),
                                    _mm_cmpeq_epi8(c, _mm_set1_epi8(')'))),
                       _mm_cmpeq_epi8(c, _mm_set1_epi8(','))));
  }
  // Stop bytes are rare: their positions are only wanted when there is one.
  m->stop = 0;
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(stop[0], stop[1]),
                                     _mm_or_si128(stop[2], stop[3]))) != 0)
    for (int i = 0; i < 4; i++)
      m->stop |= mask_of(stop[i]) << (16 * i);
}

inline unsigned lowest(uint64_t x) {
  return static_cast<unsigned>(__builtin_ctzll(x));
}
inline unsigned highest(uint64_t x) {
  return 63 - static_cast<unsigned>(__builtin_clzll(x));
}
inline uint64_t below(unsigned n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// The first eight bytes at P as the symbol table's filter reads a name of
// LEN bytes (x86 is little-endian).
struct head_mask_table {
  uint64_t mask[65];
  constexpr head_mask_table() : mask() {
    for (int len = 0; len <= 64; len++)
      mask[len] = len >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * len)) - 1;
  }
};
constexpr head_mask_table head_masks;

inline uint64_t head_at(const char *p, size_t len) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v & head_masks.mask[len];
}

// Where the run ends when the W-run at P (word characters up to END or to
// a non-word byte) reaches END: before its first letter, as the word there
// may go on; after it, when it is digits only.
const char *stop_at_word_of(const char *p, const char *end) {
  while (p < end && !is_word_start(static_cast<unsigned char>(*p)))
    p++;
  return p;
}

// The same when what follows END starts no word: the word ends at END, and
// the run takes it in unless it may name a macro.
const char *closed_run_end(const char *p, const char *end) {
  const char *s = stop_at_word_of(p, end);
  auto len = static_cast<size_t>(end - s);
  return s < end && word_may_name(len, symtab_word_head(s, len)) ? s : end;
}

template <bool Argument>
[[gnu::noinline]] const char *
run_end_blocks(const char *p, const char *end, const char *readable,
               const text_run_stops &stops, bool closed) {
  for (;;) {
    size_t avail = static_cast<size_t>(end - p);
    // A block is 64 bytes, and a word head 8 bytes from anywhere in it.
    if (avail == 0 || readable - p < 72)
      return run_end_bytes(p, end, stops, closed);
    block_masks m;
    classify<Argument>(p, stops, &m);
    uint64_t valid = below(avail >= 64 ? 64 : static_cast<unsigned>(avail));
    uint64_t stop = m.stop & valid;
    unsigned limit = stop != 0     ? lowest(stop)
                     : avail >= 64 ? 64
                                   : static_cast<unsigned>(avail);
    uint64_t word = m.word & below(limit);
    uint64_t letter = m.letter & word;
    // Block starts are never inside a word, so bit 0 may start a W-run.
    uint64_t runs = word & ~(word << 1);
    // A W-run reaching the limit without a stop byte behind it goes on past
    // the block or past the data: it is left for below.
    uint64_t open_run = 0;
    if (stop == 0 && limit > 0 && (word >> (limit - 1) & 1) != 0) {
      open_run = uint64_t{1} << highest(runs);
      runs &= ~open_run;
    }
    // A W-run that begins with digits holds single characters up to its
    // first letter, where the word begins.
    uint64_t starts = runs & letter;
    for (uint64_t digit_runs = runs & ~letter; digit_runs != 0;
         digit_runs &= digit_runs - 1) {
      unsigned r = lowest(digit_runs);
      uint64_t run = word & ~below(r) & below(r + lowest(~word >> r));
      if ((run & letter) != 0)
        starts |= uint64_t{1} << lowest(run & letter);
    }
    const uint64_t non_word = ~word;
    while (starts != 0) {
      unsigned s = lowest(starts);
      starts &= starts - 1;
      size_t len = lowest(non_word >> s);
      if (word_may_name(len, head_at(p + s, len)))
        return p + s;
    }
    if (open_run != 0) {
      unsigned r = lowest(open_run);
      if (avail <= 64)
        return closed ? closed_run_end(p + r, end)
                      : stop_at_word_of(p + r, end);
      if (r > 0) {
        p += r;
        continue;
      }
      // A W-run longer than the block.
      const char *q = p + 64;
      while (is_word(*q))
        q++;
      const char *s = stop_at_word_of(p, q);
      if (q == end)
        return closed ? closed_run_end(s, end) : s;
      size_t len = static_cast<size_t>(q - s);
      if (s < q && word_may_name(len, symtab_word_head(s, len)))
        return s;
      p = q;
      continue;
    }
    if (stop != 0)
      return p + limit;
    if (avail <= 64)
      return end;
    p += 64;
  }
}

#endif

} // namespace

namespace {

// The classes before the stop bytes are marked: changequote is common
// enough that the table is copied rather than rebuilt.
struct base_class_table {
  unsigned char cls[256];
  constexpr base_class_table() : cls() {
    for (int c = 0; c < 256; c++)
      cls[c] = is_word_start(c) ? CLASS_WORD : CLASS_PLAIN;
  }
};
constexpr base_class_table base_classes;

} // namespace

void text_run_set_stops(text_run_stops *stops, const char *lquote,
                        const char *bcomm, bool argument) {
  stops->byte[0] = static_cast<unsigned char>(lquote[0]);
  stops->byte[1] = static_cast<unsigned char>(bcomm[0]);
  memcpy(stops->cls, base_classes.cls, sizeof stops->cls);
  // A stop byte that is also a word character stops the run where a token
  // would start, never inside a word: tokens are tried as comment, word,
  // quoted string, in that order.
  stops->cls[0] = CLASS_STOP;
  stops->cls[stops->byte[0]] = CLASS_STOP;
  stops->cls[stops->byte[1]] = CLASS_STOP;
  stops->argument = argument;
  if (argument)
    stops->cls['('] = stops->cls[')'] = stops->cls[','] = CLASS_STOP;
  stops->blockwise =
      !is_word_char(stops->byte[0]) && !is_word_char(stops->byte[1]);
}

const char *text_run_end(const char *p, const char *end, const char *readable,
                         const text_run_stops &stops, bool closed) {
#if defined(__SSE2__)
  if (stops.blockwise) {
    // Runs between two macro calls are often a few bytes: those are
    // cheaper one at a time than a block.
    bool done;
    p = run_bytes(p, end, end - p > 16 ? p + 16 : end, stops, closed, &done);
    if (done)
      return p;
    return stops.argument
               ? run_end_blocks<true>(p, end, readable, stops, closed)
               : run_end_blocks<false>(p, end, readable, stops, closed);
  }
#else
  (void)readable;
#endif
  return run_end_bytes(p, end, stops, closed);
}

size_t count_newlines(const char *p, const char *end) {
  size_t n = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 64) {
    // Per-byte counts, summed before any of them can pass 255.
    size_t blocks = static_cast<size_t>(end - p) / 64;
    if (blocks > 63)
      blocks = 63;
    __m128i counts = zero;
    for (size_t i = 0; i < blocks; i++, p += 64)
      for (int j = 0; j < 4; j++)
        counts = _mm_sub_epi8(
            counts,
            _mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + j),
                newline));
    __m128i sums = _mm_sad_epu8(counts, zero);
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < end; p++)
    n += *p == '\n';
  return n;
}

const char *find_byte_of(const char *p, const char *end, const char *readable,
                         unsigned char a, unsigned char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  // The NUL at END stops the search at the latest.
  for (; p <= end && readable - p >= 16; p += 16) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    int mask = _mm_movemask_epi8(any_of(c, va, vb));
    if (mask != 0)
      return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#else
  (void)readable;
#endif
  for (;; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == a || c == b || c == '\0')
      return p;
  }
}

void quote_bytes_set(quote_bytes *q, unsigned char lq, unsigned char rq) {
  memset(q->left, lq, sizeof q->left);
  memset(q->right, rq, sizeof q->right);
}
