// Integer expression evaluator of the eval builtin: a lexer with one token of
// push-back and a recursive-descent parser that computes as it goes.
//
// Every value is a 32-bit two's-complement integer that wraps silently.  To
// get wrap-around without undefined behaviour the arithmetic is done on
// uint32_t and converted back; the conversion is modular in C++20.

#include "eval.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
}

static void eval_undo() {
  eval_text = last_text;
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
  int radix = 10;
  if (*eval_text == '0') {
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

static eval_token eval_lex(int32_t *val) {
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

  et = eval_lex(&v2);
  if (et != EXPONENT) {
    if (et == ERROR)
      return UNKNOWN_INPUT;
    eval_undo();
    return NO_ERROR;
  }

  et = eval_lex(&v2);
  if (et == ERROR)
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

// mult_term: exp_term (('*' | '/' | '%') exp_term)*
static eval_error mult_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = exp_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_lex(&v2)) == TIMES || op == DIVIDE || op == MODULO) {
    et = eval_lex(&v2);
    if (et == ERROR)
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
  if (op == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// add_term: mult_term (('+' | '-') mult_term)*
static eval_error add_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = mult_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_lex(&v2)) == PLUS || op == MINUS) {
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    if ((er = mult_term(et, &v2)) != NO_ERROR)
      return er;
    uint32_t a = static_cast<uint32_t>(*v1);
    uint32_t b = static_cast<uint32_t>(v2);
    *v1 = wrap(op == PLUS ? a + b : a - b);
  }
  if (op == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// shift_term: add_term (('<<' | '>>') add_term)*
static eval_error shift_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = add_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_lex(&v2)) == LSHIFT || op == RSHIFT) {
    et = eval_lex(&v2);
    if (et == ERROR)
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
  if (op == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// cmp_term: shift_term (('>' | '>=' | '<' | '<=') shift_term)*
static eval_error cmp_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = shift_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_lex(&v2)) == GT || op == GTEQ || op == LS || op == LSEQ) {
    et = eval_lex(&v2);
    if (et == ERROR)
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
  if (op == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// equality_term: cmp_term (('==' | '!=' | '=') cmp_term)*
static eval_error equality_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = cmp_term(et, v1)) != NO_ERROR)
    return er;

  eval_token op;
  while ((op = eval_lex(&v2)) == EQ || op == NOTEQ || op == ASSIGN) {
    et = eval_lex(&v2);
    if (et == ERROR)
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
  if (op == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// and_term: equality_term ('&' equality_term)*
static eval_error and_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = equality_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_lex(&v2)) == AND) {
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    if ((er = equality_term(et, &v2)) != NO_ERROR)
      return er;
    *v1 = wrap(static_cast<uint32_t>(*v1) & static_cast<uint32_t>(v2));
  }
  if (et == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// xor_term: and_term ('^' and_term)*
static eval_error xor_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = and_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_lex(&v2)) == XOR) {
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    if ((er = and_term(et, &v2)) != NO_ERROR)
      return er;
    *v1 = wrap(static_cast<uint32_t>(*v1) ^ static_cast<uint32_t>(v2));
  }
  if (et == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// or_term: xor_term ('|' xor_term)*
static eval_error or_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = xor_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_lex(&v2)) == OR) {
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    if ((er = xor_term(et, &v2)) != NO_ERROR)
      return er;
    *v1 = wrap(static_cast<uint32_t>(*v1) | static_cast<uint32_t>(v2));
  }
  if (et == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// The right operand of '&&' and '||' is always parsed, so that syntax errors
// are found; only an arithmetic error there is dropped, and only when the
// left operand already decides the result.
static bool is_arithmetic_error(eval_error er) {
  return er != NO_ERROR && er < SYNTAX_ERROR;
}

// logical_and_term: or_term ('&&' or_term)*
static eval_error logical_and_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = or_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_lex(&v2)) == LAND) {
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    er = or_term(et, &v2);
    if (er == NO_ERROR)
      *v1 = *v1 != 0 && v2 != 0;
    else if (*v1 != 0 || !is_arithmetic_error(er))
      return er;
    // else the left operand is 0 and so is the result
  }
  if (et == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// logical_or_term: logical_and_term ('||' logical_and_term)*
static eval_error logical_or_term(eval_token et, int32_t *v1) {
  int32_t v2;
  eval_error er;

  if ((er = logical_and_term(et, v1)) != NO_ERROR)
    return er;

  while ((et = eval_lex(&v2)) == LOR) {
    et = eval_lex(&v2);
    if (et == ERROR)
      return UNKNOWN_INPUT;
    er = logical_and_term(et, &v2);
    if (er == NO_ERROR)
      *v1 = *v1 != 0 || v2 != 0;
    else if (*v1 != 0 && is_arithmetic_error(er))
      *v1 = 1;
    else
      return er;
  }
  if (et == ERROR)
    return UNKNOWN_INPUT;
  eval_undo();
  return NO_ERROR;
}

// The simple path: every token as eval_lex reads it, and anything that it
// does not take whole (another radix, octal, parentheses, a third
// operator, a sign before a sign, an operator that is one character short
// of another, a zero divisor) goes to the parser, which also gives every
// message.

// What the simple path asks of a byte: whether it is a space, and whether
// it may be read as a digit in some radix (a letter or a digit).
enum : unsigned char { SIMPLE_SPACE = 1, SIMPLE_ALNUM = 2 };
struct simple_class_table {
  unsigned char cls[256];
  constexpr simple_class_table() : cls() {
    for (int c = 0; c < 256; c++)
      cls[c] = static_cast<unsigned char>(
          (c_isspace(c) ? SIMPLE_SPACE : 0) |
          (digit_value(static_cast<char>(c)) >= 0 ? SIMPLE_ALNUM : 0));
  }
};
static constexpr simple_class_table simple_classes;

static unsigned char simple_class(char c) {
  return simple_classes.cls[static_cast<unsigned char>(c)];
}

[[gnu::always_inline]] static inline const char *skip_space(const char *p) {
  while (simple_class(*p) & SIMPLE_SPACE)
    p++;
  return p;
}

// A decimal number at P, perhaps after one sign right before its first
// digit, wrapping as lex_digits does; null when there is none.
[[gnu::always_inline]] static inline const char *simple_number(const char *p,
                                                               int32_t *val) {
  char sign = *p == '-' || *p == '+' ? *p++ : 0;
  auto digit = static_cast<uint32_t>(static_cast<unsigned char>(*p) - '0');
  // A leading 0 is octal or a radix prefix unless it stands alone.
  if (digit > 9 || (digit == 0 && (simple_class(p[1]) & SIMPLE_ALNUM)))
    return nullptr;
  uint32_t u = 0;
  do {
    u = u * 10u + digit;
    digit = static_cast<uint32_t>(static_cast<unsigned char>(*++p) - '0');
  } while (digit <= 9);
  // A letter would be lexed as part of the number, or as bad input.
  if (simple_class(*p) & SIMPLE_ALNUM)
    return nullptr;
  *val = wrap(sign == '-' ? 0u - u : u);
  return p;
}

// The binary operator at P, ERROR for anything else or for an operator
// that the lexer would read as another (BADOP, EXPONENT, ASSIGN).
static eval_token simple_operator(const char **pp) {
  const char *p = *pp;
  eval_token op = ERROR;
  switch (*p++) {
  case '+':
    op = *p == '+' || *p == '=' ? ERROR : PLUS;
    break;
  case '-':
    op = *p == '-' || *p == '=' ? ERROR : MINUS;
    break;
  case '*':
    op = *p == '*' || *p == '=' ? ERROR : TIMES;
    break;
  case '/':
    op = *p == '=' ? ERROR : DIVIDE;
    break;
  case '%':
    op = *p == '=' ? ERROR : MODULO;
    break;
  case '=':
    op = *p++ == '=' ? EQ : ERROR;
    break;
  case '!':
    op = *p++ == '=' ? NOTEQ : ERROR;
    break;
  case '<':
    if (*p == '=' || *p == '<')
      op = *p++ == '=' ? LSEQ : *p == '=' ? ERROR : LSHIFT;
    else
      op = LS;
    break;
  case '>':
    if (*p == '=' || *p == '>')
      op = *p++ == '=' ? GTEQ : *p == '=' ? ERROR : RSHIFT;
    else
      op = GT;
    break;
  case '&':
    op = *p == '&' ? (p++, LAND) : *p == '=' ? ERROR : AND;
    break;
  case '|':
    op = *p == '|' ? (p++, LOR) : *p == '=' ? ERROR : OR;
    break;
  case '^':
    op = *p == '=' ? ERROR : XOR;
    break;
  default:
    break;
  }
  *pp = p;
  return op;
}

// V1 OP V2 as the parser computes it; false for a zero divisor.
[[gnu::always_inline]] static inline bool
simple_apply(eval_token op, int32_t v1, int32_t v2, int32_t *val) {
  uint32_t a = static_cast<uint32_t>(v1);
  uint32_t b = static_cast<uint32_t>(v2);
  switch (op) {
  case PLUS:
    *val = wrap(a + b);
    return true;
  case MINUS:
    *val = wrap(a - b);
    return true;
  case TIMES:
    *val = wrap(a * b);
    return true;
  case DIVIDE:
  case MODULO:
    if (v2 == 0)
      return false;
    if (v2 == -1)
      *val = op == DIVIDE ? wrap(0u - a) : 0;
    else
      *val = op == DIVIDE ? v1 / v2 : v1 % v2;
    return true;
  case LSHIFT:
    *val = wrap(a << (b & 31));
    return true;
  case RSHIFT:
    *val = wrap(v1 < 0 ? ~(~a >> (b & 31)) : a >> (b & 31));
    return true;
  case EQ:
    *val = v1 == v2;
    return true;
  case NOTEQ:
    *val = v1 != v2;
    return true;
  case LS:
    *val = v1 < v2;
    return true;
  case LSEQ:
    *val = v1 <= v2;
    return true;
  case GT:
    *val = v1 > v2;
    return true;
  case GTEQ:
    *val = v1 >= v2;
    return true;
  case AND:
    *val = wrap(a & b);
    return true;
  case OR:
    *val = wrap(a | b);
    return true;
  case XOR:
    *val = wrap(a ^ b);
    return true;
  case LAND:
    *val = v1 != 0 && v2 != 0;
    return true;
  case LOR:
    *val = v1 != 0 || v2 != 0;
    return true;
  default:
    return false;
  }
}

// How tightly a binary operator binds: the parser's levels, tightest
// highest.
static int simple_binding(eval_token op) {
  switch (op) {
  case TIMES:
  case DIVIDE:
  case MODULO:
    return 9;
  case PLUS:
  case MINUS:
    return 8;
  case LSHIFT:
  case RSHIFT:
    return 7;
  case LS:
  case LSEQ:
  case GT:
  case GTEQ:
    return 6;
  case EQ:
  case NOTEQ:
    return 5;
  case AND:
    return 4;
  case XOR:
    return 3;
  case OR:
    return 2;
  case LAND:
    return 1;
  default: // LOR
    return 0;
  }
}

// The value of the N operands V joined by the N - 1 operators OP.
[[gnu::always_inline]] static inline bool
simple_combine(int n, const int32_t *v, const eval_token *op, int32_t *val) {
  if (n == 1) {
    *val = v[0];
    return true;
  }
  if (n == 2)
    return simple_apply(op[0], v[0], v[1], val);
  // Two operators: the looser one applies last; of equal ones, the second.
  int32_t t;
  if (simple_binding(op[0]) >= simple_binding(op[1]))
    return simple_apply(op[0], v[0], v[1], &t) &&
           simple_apply(op[1], t, v[2], val);
  return simple_apply(op[1], v[1], v[2], &t) &&
         simple_apply(op[0], v[0], t, val);
}

// Up to three operands joined by two binary operators at P, up to the NUL
// or, with INNER, up to a right parenthesis, where *END is left. An operand
// of the outer terms may be inner terms in parentheses.
static bool simple_terms(const char *p, bool inner, int32_t *val,
                         const char **end) {
  int32_t v[3];
  eval_token op[2];
  int n = 0;
  for (;;) {
    p = skip_space(p);
    if (!inner && *p == '(') {
      if (!simple_terms(p + 1, true, &v[n], &p))
        return false;
      p++;
    } else if ((p = simple_number(p, &v[n])) == nullptr) {
      return false;
    }
    n++;
    p = skip_space(p);
    if (*p == '\0' || (inner && *p == ')'))
      break;
    if (n == 3 || (op[n - 1] = simple_operator(&p)) == ERROR)
      return false;
  }
  if (inner && *p != ')')
    return false;
  *end = p;
  return simple_combine(n, v, op, val);
}

bool evaluate_simple(const char *expr, int32_t *val) {
  int32_t v[3];
  eval_token op[2];
  const char *p = simple_number(skip_space(expr), &v[0]);
  if (p == nullptr)
    return false;
  int n = 1;
  for (; *(p = skip_space(p)) != '\0'; n++) {
    if (n == 3 || (op[n - 1] = simple_operator(&p)) == ERROR ||
        (p = simple_number(skip_space(p), &v[n])) == nullptr)
      return false;
  }
  return simple_combine(n, v, op, val);
}

bool evaluate_grouped(const char *expr, int32_t *val) {
  const char *end;
  return strchr(expr, '(') != nullptr && simple_terms(expr, false, val, &end);
}

bool evaluate(const char *expr, int32_t *val) {
  if (evaluate_simple(expr, val) || evaluate_grouped(expr, val))
    return false;
  return evaluate_parsed(expr, val);
}

bool evaluate_parsed(const char *expr, int32_t *val) {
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
