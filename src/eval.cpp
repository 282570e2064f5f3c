// Integer expression evaluator of the eval builtin: a lexer with one token of
// push-back and a recursive-descent parser that computes as it goes.
//
// Every value is a 32-bit two's-complement integer that wraps silently.  To
// get wrap-around without undefined behaviour the arithmetic is done on
// uint32_t and converted back; the conversion is modular in C++20.

#include "eval.h"

#include <cstdint>
#include <cstdlib>

#include "c-ctype.h"
#include "diag.h"

namespace {

// ORDER: the numeric values are part of the module's contract.
enum eval_token {
  ERROR,
  BADOP,
  PLUS,
  MINUS,
  EXPONENT,
  TIMES,
  DIVIDE,
  MODULO,
  ASSIGN,
  EQ,
  NOTEQ,
  GT,
  GTEQ,
  LS,
  LSEQ,
  LSHIFT,
  RSHIFT,
  LNOT,
  LAND,
  LOR,
  NOT,
  AND,
  OR,
  XOR,
  LEFTP,
  RIGHTP,
  NUMBER,
  EOTEXT
};

// ORDER: the arithmetic errors come first; the short-circuit operators
// compare against SYNTAX_ERROR to decide which errors they may drop.
enum eval_error {
  NO_ERROR,
  DIVIDE_ZERO,
  MODULO_ZERO,
  NEGATIVE_EXPONENT,
  SYNTAX_ERROR,
  MISSING_RIGHT,
  UNKNOWN_INPUT,
  EXCESS_INPUT,
  INVALID_OPERATOR
};

} // namespace

// Lexer state: the read position, and where the last token began.
static const char *eval_text;
static const char *last_text;

// The last token read. When it is pushed back (eval_text back at its start),
// reading it again, which every precedence level above the one that uses it
// does in turn, costs no lexing.
static eval_token last_token;
static int32_t last_value;
static const char *last_end;
static bool pushed_back;

static eval_error logical_or_term(eval_token et, int32_t *v1);

static int32_t wrap(uint32_t u) {
  return static_cast<int32_t>(u);
}

static constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Value of C as a digit in any radix up to 36, or -1.
static constexpr int digit_value(char c) {
  if (is_digit(c))
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return -1;
}

static void eval_init_lex(const char *text) {
  eval_text = text;
  last_text = nullptr;
  pushed_back = false;
}

// Reads the digits of a number in RADIX (1 to 36) at eval_text.
static int32_t lex_digits(int radix) {
  uint32_t value = 0;
  for (;; eval_text++) {
    int digit = digit_value(*eval_text);
    if (digit < 0)
      break;
    if (radix == 1) {
      // Unary: a run of 1s, possibly after leading zeros.
      if (digit == 1)
        value++;
      else if (digit == 0 && value == 0)
        continue;
      else
        break;
    } else {
      if (digit >= radix)
        break;
      value =
          value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
    }
  }
  return wrap(value);
}

// Lexes the number at eval_text, which starts with a digit.  Returns ERROR
// for a malformed explicit radix, NUMBER otherwise.
static eval_token lex_number(int32_t *val) {
  if (*eval_text != '0') {
    // Decimal, the usual case: a letter is no digit there either.
    uint32_t value = 0;
    for (; is_digit(*eval_text); eval_text++)
      value = value * 10 + static_cast<uint32_t>(*eval_text - '0');
    *val = wrap(value);
    return NUMBER;
  }
  int radix;
  eval_text++;
  switch (*eval_text) {
  case 'b':
  case 'B':
    radix = 2;
    eval_text++;
    break;
  case 'x':
  case 'X':
    radix = 16;
    eval_text++;
    break;
  case 'r':
  case 'R':
    eval_text++;
    radix = 0;
    // Stop as soon as the radix is too large, so a long digit run cannot
    // overflow.
    while (is_digit(*eval_text) && radix <= 36)
      radix = radix * 10 + (*eval_text++ - '0');
    if (radix < 1 || radix > 36 || *eval_text != ':')
      return ERROR;
    eval_text++;
    break;
  default:
    radix = 8;
    break;
  }
  *val = lex_digits(radix);
  return NUMBER;
}

// Returns ONE, or TWO (consuming the second character) when the next
// character is SECOND.
static eval_token lex_pair(char second, eval_token two, eval_token one) {
  if (*eval_text == second) {
    eval_text++;
    return two;
  }
  return one;
}

static eval_token lex_token(int32_t *val);

static eval_token eval_lex(int32_t *val) {
  if (pushed_back) {
    pushed_back = false;
    eval_text = last_end;
    if (last_token == NUMBER)
      *val = last_value;
    return last_token;
  }
  last_token = lex_token(&last_value);
  last_end = eval_text;
  if (last_token == NUMBER)
    *val = last_value;
  return last_token;
}

// The next token, pushed back: the next eval_lex returns it. A level that
// looks at the token after its operand leaves it there when it is not one
// of its operators.
static eval_token eval_peek() {
  if (!pushed_back) {
    last_token = lex_token(&last_value);
    last_end = eval_text;
    eval_text = last_text;
    pushed_back = true;
  }
  return last_token;
}

static eval_token lex_token(int32_t *val) {
  while (c_isspace(*eval_text))
    eval_text++;
  last_text = eval_text;

  if (*eval_text == '\0')
    return EOTEXT;
  if (is_digit(*eval_text))
    return lex_number(val);

  switch (*eval_text++) {
  case '+':
    if (*eval_text == '+' || *eval_text == '=') {
      eval_text++;
      return BADOP;
    }
    return PLUS;
  case '-':
    if (*eval_text == '-' || *eval_text == '=') {
      eval_text++;
      return BADOP;
    }
    return MINUS;
  case '*':
    if (*eval_text == '*') {
      eval_text++;
      return EXPONENT;
    }
    return lex_pair('=', BADOP, TIMES);
  case '/':
    return lex_pair('=', BADOP, DIVIDE);
  case '%':
    return lex_pair('=', BADOP, MODULO);
  case '=':
    return lex_pair('=', EQ, ASSIGN);
  case '!':
    return lex_pair('=', NOTEQ, LNOT);
  case '>':
    if (*eval_text == '=') {
      eval_text++;
      return GTEQ;
    }
    if (*eval_text == '>') {
      eval_text++;
      return lex_pair('=', BADOP, RSHIFT);
    }
    return GT;
  case '<':
    if (*eval_text == '=') {
      eval_text++;
      return LSEQ;
    }
    if (*eval_text == '<') {
      eval_text++;
      return lex_pair('=', BADOP, LSHIFT);
    }
    return LS;
  case '^':
    return lex_pair('=', BADOP, XOR);
  case '~':
    return NOT;
  case '&':
    if (*eval_text == '&') {
      eval_text++;
      return LAND;
    }
    return lex_pair('=', BADOP, AND);
  case '|':
    if (*eval_text == '|') {
      eval_text++;
      return LOR;
    }
    return lex_pair('=', BADOP, OR);
  case '(':
    return LEFTP;
  case ')':
    return RIGHTP;
  default:
    return ERROR;
  }
}

// Every two-operand level below follows one shape: the first operand from
// the next tighter level, then a loop over this level's operators.  The
// token that ends the loop is pushed back for the looser levels, except an
// unlexable one, which is reported here as bad input.

// simple_term: NUMBER | '(' logical_or_term ')'
static eval_error simple_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  switch (et) {
  case NUMBER:
    // The caller lexed the value straight into *v1.
    return NO_ERROR;
  case LEFTP:
    et = eval_lex(v1);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    if ((er = logical_or_term(et, v1)) != NO_ERROR)
      return er;
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    if (et != RIGHTP)
      return MISSING_RIGHT;
    return NO_ERROR;
  case BADOP:
    return INVALID_OPERATOR;
  default:
    return SYNTAX_ERROR;
  }
}

// unary_term: ('+' | '-' | '!' | '~') unary_term | simple_term
static eval_error unary_term(eval_token et, int32_t *v1) {
  if (et != PLUS && et != MINUS && et != LNOT && et != NOT)
    return simple_term(et, v1);

  eval_token et2 = eval_lex(v1);
  if (et2 == ERROR)
    return UNKNOWN_INPUT;
  eval_error er = unary_term(et2, v1);
  if (er != NO_ERROR)
    return er;

  uint32_t u = static_cast<uint32_t>(*v1);
  switch (et) {
  case MINUS:
    *v1 = wrap(0u - u);
    break;
  case NOT:
    *v1 = wrap(~u);
    break;
  case LNOT:
    *v1 = *v1 == 0 ? 1 : 0;
    break;
  default: // PLUS leaves the operand alone
    break;
  }
  return NO_ERROR;
}

// Reads the operator that eval_peek returned and then the first token of its
// right operand.
static eval_token lex_operand(int32_t *v2) {
  eval_lex(v2);
  return eval_lex(v2);
}

// What a level returns once the token after its operand is none of its
// operators; that token stays pushed back for the looser levels.
static eval_error end_of_level(eval_token et) {
  return et == ERROR ? UNKNOWN_INPUT : NO_ERROR;
}

// BASE to the power EXP modulo 2^32 by square-and-multiply: the same result
// as EXP repeated multiplications, in O(log EXP) steps.
static int32_t power(int32_t base, int32_t exp) {
  uint32_t result = 1;
  uint32_t b = static_cast<uint32_t>(base);
  for (uint32_t e = static_cast<uint32_t>(exp); e != 0; e >>= 1) {
    if (e & 1)
      result *= b;
    b *= b;
  }
  return wrap(result);
}

// exp_term: unary_term ['**' exp_term]   (right-associative)
static eval_error exp_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = unary_term(et, v1)) != NO_ERROR)
    return er;

  et = eval_peek();
  if (et != EXPONENT)
    return end_of_level(et);

  if ((et = lex_operand(&v2)) == ERROR)
    return UNKNOWN_INPUT;
  if ((er = exp_term(et, &v2)) != NO_ERROR)
    return er;

  if (v2 < 0)
    return NEGATIVE_EXPONENT;
  if (*v1 == 0 && v2 == 0)
    return DIVIDE_ZERO;
  *v1 = power(*v1, v2);
  return NO_ERROR;
}

// The levels from mult_term up to logical_and_term are inlined into
// logical_or_term: every operand passes through all of them, and a call per
// level would cost more than what most levels do, which is to see that the
// token after the operand is not theirs.

static bool is_mult_op(eval_token et) {
  return et == TIMES || et == DIVIDE || et == MODULO;
}

// mult_term: exp_term (('*' | '/' | '%') exp_term)*
[[gnu::always_inline]] inline static eval_error mult_term(eval_token et,
                                                          int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = exp_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while (is_mult_op(op = eval_peek())) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = exp_term(et, &v2)) != NO_ERROR)
      return er;

    switch (op) {
    case TIMES:
      *v1 = wrap(static_cast<uint32_t>(*v1) * static_cast<uint32_t>(v2));
      break;
    case DIVIDE:
      if (v2 == 0)
        return DIVIDE_ZERO;
      // INT32_MIN / -1 overflows; negation wraps instead.
      if (v2 == -1)
        *v1 = wrap(0u - static_cast<uint32_t>(*v1));
      else
        *v1 /= v2;
      break;
    case MODULO:
      if (v2 == 0)
        return MODULO_ZERO;
      if (v2 == -1)
        *v1 = 0;
      else
        *v1 %= v2;
      break;
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad operator in mult_term ()");
      abort();
    }
  }
  return end_of_level(op);
}

// add_term: mult_term (('+' | '-') mult_term)*
[[gnu::always_inline]] inline static eval_error add_term(eval_token et,
                                                         int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = mult_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_peek()) == PLUS || op == MINUS) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = mult_term(et, &v2)) != NO_ERROR)
      return er;
    uint32_t a = static_cast<uint32_t>(*v1);
    uint32_t b = static_cast<uint32_t>(v2);
    *v1 = wrap(op == PLUS ? a + b : a - b);
  }
  return end_of_level(op);
}

// shift_term: add_term (('<<' | '>>') add_term)*
[[gnu::always_inline]] inline static eval_error shift_term(eval_token et,
                                                           int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = add_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_peek()) == LSHIFT || op == RSHIFT) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = add_term(et, &v2)) != NO_ERROR)
      return er;

    uint32_t u = static_cast<uint32_t>(*v1);
    unsigned count = static_cast<uint32_t>(v2) & 31;
    switch (op) {
    case LSHIFT:
      *v1 = wrap(u << count);
      break;
    case RSHIFT:
      // Sign-propagating, spelled out on unsigned values.
      *v1 = wrap(*v1 < 0 ? ~(~u >> count) : u >> count);
      break;
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad shift operator in shift_term ()");
      abort();
    }
  }
  return end_of_level(op);
}

static bool is_cmp_op(eval_token et) {
  return et == GT || et == GTEQ || et == LS || et == LSEQ;
}

// cmp_term: shift_term (('>' | '>=' | '<' | '<=') shift_term)*
[[gnu::always_inline]] inline static eval_error cmp_term(eval_token et,
                                                         int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = shift_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while (is_cmp_op(op = eval_peek())) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = shift_term(et, &v2)) != NO_ERROR)
      return er;

    switch (op) {
    case GT:
      *v1 = *v1 > v2;
      break;
    case GTEQ:
      *v1 = *v1 >= v2;
      break;
    case LS:
      *v1 = *v1 < v2;
      break;
    case LSEQ:
      *v1 = *v1 <= v2;
      break;
    default:
      qz_error(warning_status, 0,
               "INTERNAL ERROR: bad comparison operator in cmp_term ()");
      abort();
    }
  }
  return end_of_level(op);
}

// equality_term: cmp_term (('==' | '!=' | '=') cmp_term)*
[[gnu::always_inline]] inline static eval_error equality_term(eval_token et,
                                                              int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = cmp_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_peek()) == EQ || op == NOTEQ || op == ASSIGN) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = cmp_term(et, &v2)) != NO_ERROR)
      return er;

    if (op == ASSIGN) {
      // Not subject to -Q: a lone '=' is almost always a typo.
      qz_error(warning_status, 0,
               "Warning: recommend ==, not =, for equality operator");
      op = EQ;
    }
    *v1 = op == EQ ? *v1 == v2 : *v1 != v2;
  }
  return end_of_level(op);
}

// and_term: equality_term ('&' equality_term)*
[[gnu::always_inline]] inline static eval_error and_term(eval_token et,
                                                         int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = equality_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_peek()) == AND) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = equality_term(et, &v2)) != NO_ERROR)
      return er;
    *v1 = wrap(static_cast<uint32_t>(*v1) & static_cast<uint32_t>(v2));
  }
  return end_of_level(op);
}

// xor_term: and_term ('^' and_term)*
[[gnu::always_inline]] inline static eval_error xor_term(eval_token et,
                                                         int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = and_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_peek()) == XOR) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = and_term(et, &v2)) != NO_ERROR)
      return er;
    *v1 = wrap(static_cast<uint32_t>(*v1) ^ static_cast<uint32_t>(v2));
  }
  return end_of_level(op);
}

// or_term: xor_term ('|' xor_term)*
[[gnu::always_inline]] inline static eval_error or_term(eval_token et,
                                                        int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = xor_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_peek()) == OR) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    if ((er = xor_term(et, &v2)) != NO_ERROR)
      return er;
    *v1 = wrap(static_cast<uint32_t>(*v1) | static_cast<uint32_t>(v2));
  }
  return end_of_level(op);
}

// The right operand of '&&' and '||' is always parsed, so that syntax errors
// are found; only an arithmetic error there is dropped, and only when the
// left operand already decides the result.
static bool is_arithmetic_error(eval_error er) {
  return er != NO_ERROR && er < SYNTAX_ERROR;
}

// logical_and_term: or_term ('&&' or_term)*
[[gnu::always_inline]] inline static eval_error logical_and_term(eval_token et,
                                                                 int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = or_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_peek()) == LAND) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    er = or_term(et, &v2);
    if (er == NO_ERROR)
      *v1 = *v1 != 0 && v2 != 0;
    else if (*v1 != 0 || !is_arithmetic_error(er))
      return er;
    // else the left operand is 0 and so is the result
  }
  return end_of_level(et);
}

// logical_or_term: logical_and_term ('||' logical_and_term)*
static eval_error logical_or_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = logical_and_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_peek()) == LOR) {
    if ((et = lex_operand(&v2)) == ERROR)
      return UNKNOWN_INPUT;
    er = logical_and_term(et, &v2);
    if (er == NO_ERROR)
      *v1 = *v1 != 0 || v2 != 0;
    else if (*v1 != 0 && is_arithmetic_error(er))
      *v1 = 1;
    else
      return er;
  }
  return end_of_level(et);
}

bool evaluate(const char *expr, int32_t *val) {
  eval_init_lex(expr);
  eval_token et = eval_lex(val);
  eval_error err = logical_or_term(et, val);

  if (err == NO_ERROR && *eval_text != '\0') {
    int32_t ignored;
    err = eval_lex(&ignored) == BADOP ? INVALID_OPERATOR : EXCESS_INPUT;
  }

  switch (err) {
  case NO_ERROR:
    break;
  case DIVIDE_ZERO:
    qz_error(warning_status, 0, "divide by zero in eval: %s", expr);
    break;
  case MODULO_ZERO:
    qz_error(warning_status, 0, "modulo by zero in eval: %s", expr);
    break;
  case NEGATIVE_EXPONENT:
    qz_error(warning_status, 0, "negative exponent in eval: %s", expr);
    break;
  case SYNTAX_ERROR:
    qz_error(warning_status, 0, "bad expression in eval: %s", expr);
    break;
  case MISSING_RIGHT:
    qz_error(warning_status, 0,
             "bad expression in eval (missing right parenthesis): %s", expr);
    break;
  case UNKNOWN_INPUT:
    qz_error(warning_status, 0, "bad expression in eval (bad input): %s", expr);
    break;
  case EXCESS_INPUT:
    qz_error(warning_status, 0, "bad expression in eval (excess input): %s",
             expr);
    break;
  case INVALID_OPERATOR:
    qz_error(warning_status, 0, "invalid operator in eval: %s", expr);
    retcode = EXIT_FAILURE;
    break;
  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: bad error code in evaluate ()");
    abort();
  }

  return err != NO_ERROR;
}
