// Arithmetic and formatting builtins: eval, incr, decr and format.

#include "builtin.h"
#include "diag.h"
#include "eval.h"
#include "format.h"
#include "output.h"
#include "qz.h"

// Appends COUNT copies of C.
static void grow_repeated(struct obstack *obs, char c, uint32_t count) {
  char chunk[256];
  memset(chunk, c, sizeof chunk);
  while (count > 0) {
    uint32_t n = count < sizeof chunk ? count : sizeof chunk;
    obstack_grow(obs, chunk, n);
    count -= n;
  }
}

// eval(EXPRESSION, [RADIX], [WIDTH]): the value of EXPRESSION in RADIX
// (1 to 36, default 10), padded with zeros to at least WIDTH digits.
void qz_eval(struct obstack *obs, int argc, token_data **argv) {
  int32_t value = 0;
  int radix = 10;
  int min = 1;

  if (bad_argc(argv[0], argc, 2, 4))
    return;

  if (*arg_text(argc, argv, 2) &&
      !numeric_arg(argv[0], arg_text(argc, argv, 2), &radix))
    return;
  if (radix < 1 || radix > 36) {
    qz_error(warning_status, 0, "radix %d in builtin `%s' out of range", radix,
             arg_text(argc, argv, 0));
    return;
  }

  if (argc >= 4 && !numeric_arg(argv[0], arg_text(argc, argv, 3), &min))
    return;
  if (min < 0) {
    qz_error(warning_status, 0, "negative width to builtin `%s'",
             arg_text(argc, argv, 0));
    return;
  }

  if (!*arg_text(argc, argv, 1))
    qz_error(warning_status, 0, "empty string treated as 0 in builtin `%s'",
             arg_text(argc, argv, 0));
  else if (evaluate(arg_text(argc, argv, 1), &value))
    return;

  if (radix == 1) {
    // Unary: the magnitude as a run of 1s, zero-padded to the width.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
      obstack_1grow(obs, '-');
      magnitude = 0u - magnitude;
    }
    uint32_t width = static_cast<uint32_t>(min);
    if (width > magnitude)
      grow_repeated(obs, '0', width - magnitude);
    grow_repeated(obs, '1', magnitude);
    return;
  }

  if (radix == 10 && min <= 1) {
    // The common case, which no width can pad.
    shipout_int(obs, value);
    return;
  }
  const char *s = ntoa(value, radix);
  if (*s == '-') {
    // The width counts digits only.
    obstack_1grow(obs, '-');
    s++;
  }
  size_t len = strlen(s);
  if (static_cast<size_t>(min) > len)
    grow_repeated(obs, '0', static_cast<uint32_t>(min - len));
  obstack_grow(obs, s, len);
}

// incr and decr share everything but the step.
static void add_one(struct obstack *obs, int argc, token_data **argv,
                    uint32_t step) {
  int value;
  if (bad_argc(argv[0], argc, 2, 2))
    return;
  if (!numeric_arg(argv[0], arg_text(argc, argv, 1), &value))
    return;
  shipout_int(obs, static_cast<int32_t>(static_cast<uint32_t>(value) + step));
}

void qz_incr(struct obstack *obs, int argc, token_data **argv) {
  add_one(obs, argc, argv, 1u);
}

void qz_decr(struct obstack *obs, int argc, token_data **argv) {
  add_one(obs, argc, argv, static_cast<uint32_t>(-1));
}

// format(FORMAT, ...): printf-like formatting of the remaining arguments.
void qz_format(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, 0))
    return;
  expand_format(obs, argc - 1, argv + 1);
}
