// Unit tests of the expression evaluator and of the eval, incr and decr
// builtins.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin.h"
#include "diag.h"
#include "eval.h"
#include "obstack.h"
#include "program.h"
#include "qz.h"
#include "xalloc.h"

namespace {

// Fixture that puts the evaluator's global settings and status into a known state before each
// test, since they outlive a single test. Tests go through run(), which pairs the result of
// evaluate with the exact text it wrote to stderr, so that silence can be checked as strictly as a
// message.
class EvalTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Diagnostics go through error(), which prints the invocation name.
    program_name = "qz";
    program_invocation_name = const_cast<char *>("qz");
    current_line = 0; // diagnostics in the plain form
    // Both statuses are process-wide. A value left by an earlier test would make the later checks
    // on retcode meaningless.
    warning_status = 0;
    retcode = 0;
    // LoneEqualsWarnsAndCompares sets this to 1 and does not put it back; this reset is what keeps
    // that from reaching the next test.
    suppress_warnings = 0;
  }
  // Some tests end with retcode at 1 on purpose, so it is cleared again before other code in this
  // process can see it.
  void TearDown() override { retcode = 0; }

  // Evaluates EXPR; returns evaluate's result, with the diagnostics in *ERR.
  bool run(const char *expr, int32_t *val, std::string *err) {
    ::testing::internal::CaptureStderr();
    // Nothing may return between starting the capture and collecting it. Google Test allows one
    // stderr capture at a time, so callers must not wrap run() in a capture of their own either.
    bool failed = evaluate(expr, val);
    *err = ::testing::internal::GetCapturedStderr();
    // True means failure, which is why successful cases are checked with EXPECT_FALSE.
    return failed;
  }
};

// An expression and its result as a signed 32-bit number. Literals are reduced modulo 2^32, so
// 4294967295 reads as -1. Unary minus binds tighter than `**`, so -2 ** 2 is 4, and `**` groups
// from the right, so 2 ** 3 ** 2 is 2 ** 9 = 512. In radix 1, leading zeros are skipped and the
// ones counted: 0r1:0111 is 3.
struct value_case {
  const char *expr;
  int32_t value;
};

// Each expression must evaluate silently to its value.
constexpr value_case value_cases[] = {
    // Literals in every radix form.
    {"0", 0},
    {"42", 42},
    {"  \t\n\v\f\r 7 \t\n", 7},
    {"010", 8},
    {"0x1F", 31},
    {"0X1f", 31},
    {"0b101", 5},
    {"0B11", 3},
    {"0x", 0},
    {"0b", 0},
    {"0r16:", 0},
    {"0r36:Zz", 35 * 36 + 35},
    {"0R2:1010", 10},
    {"0r1:0111", 3},
    {"0r1:", 0},
    {"0r1:000", 0},
    {"0r10:99", 99},
    {"0r036:z", 35},
    {"4294967296", 0},
    {"4294967295", -1},
    {"2147483648", INT32_MIN},
    // Wrap-around arithmetic.
    {"2147483647+1", INT32_MIN},
    {"-2147483648-1", INT32_MAX},
    {"123456789*987654321", -67153019},
    {"-2147483648/-1", INT32_MIN},
    {"-2147483648%-1", 0},
    {"7/-1", -7},
    {"7/2", 3},
    {"-7/2", -3},
    {"-7%3", -1},
    {"7%-3", 1},
    {"-(-2147483648)", INT32_MIN},
    // Precedence and associativity.
    {"1+2*3", 7},
    {"(1+2)*3", 9},
    {"10-3-2", 5},
    {"100/10/5", 2},
    {"2 ** 3 ** 2", 512},
    {"-2 ** 2", 4},
    {"2 ** 0", 1},
    {"-5 ** 0", 1},
    {"2 ** 31", INT32_MIN},
    {"2 ** 32", 0},
    {"(-3) ** 3", -27},
    {"2*3**2", 18},
    {"1 | 2 ^ 3 & 6", 1 | (2 ^ (3 & 6))},
    {"1 == 2 == 0", 1},
    {"1 < 2 < 3", 1},
    {"3 > 2 > 1", 0},
    {"1 + 1 << 2", 8},
    {"1 << 2 < 5", 1},
    {"2 != 3", 1},
    {"2 >= 2", 1},
    {"2 <= 1", 0},
    // Shifts: the count is taken modulo 32, right shifts keep the sign.
    {"1<<33", 2},
    {"1<<31", INT32_MIN},
    {"-8>>1", -4},
    {"-1>>31", -1},
    {"-2147483648>>31", -1},
    {"2147483647>>30", 1},
    {"8>>-1", 0},
    {"1<<-1", INT32_MIN},
    // Unary operators, repeatable and separated.
    {"- -1", 1},
    {"+ +3", 3},
    {"!0", 1},
    {"!7", 0},
    {"!!7", 1},
    {"~0", -1},
    {"-~0", 1},
    {"~-1", 0},
    // Logical operators yield 0 or 1.
    {"2 && 3", 1},
    {"2 && 0", 0},
    {"0 || 5", 1},
    {"0 || 0", 0},
    // Arithmetic errors in a branch already decided are dropped.
    {"1 || 1/0", 1},
    {"0 && 1/0", 0},
    {"5 || 1%0", 1},
    {"0 && 2 ** -1", 0},
    {"0 && 0 ** 0", 0},
    {"1 || 1/0 || 0", 1},
    {"0 && 1/0 || 1", 1},
};

TEST_F(EvalTest, ComputesValues) {
  for (const value_case &c : value_cases) {
    // No entry in the table has this value, so an evaluator that reports success without storing a
    // result is caught.
    int32_t val = 12345;
    std::string err;
    EXPECT_FALSE(run(c.expr, &val, &err)) << c.expr;
    EXPECT_EQ(val, c.value) << c.expr;
    EXPECT_EQ(err, "") << c.expr;
  }
  // Checked once after the loop: nothing in the loop clears retcode, so a failure status set by
  // one of the expressions would still be there.
  EXPECT_EQ(retcode, 0);
}

// The fast power must agree with repeated multiplication modulo 2^32.
TEST_F(EvalTest, PowerMatchesRepeatedMultiplication) {
  // The even bases reach 0 once enough factors of two pile up (INT32_MIN already at exponent 2),
  // while the odd ones stay nonzero and keep wrapping around.
  const int32_t bases[] = {1, -1,  2,     -2,        3,
                           7, -13, 65535, INT32_MIN, INT32_MAX};
  for (int32_t base : bases) {
    // Starts as base ** 0. It is unsigned because the product is meant to wrap, and overflow of a
    // signed product would be undefined.
    uint32_t expected = 1;
    // Going past 32 covers the point where powers of 2 become 0, and exponents of one to seven
    // bits.
    for (int exp = 0; exp <= 70; exp++) {
      char expr_buf[64];
      // The longest text, "(-2147483648) ** 70", has 19 characters and fits the buffer with room
      // to spare.
      snprintf(expr_buf, sizeof expr_buf, "(%d) ** %d", base, exp);
      std::string expr = expr_buf;
      int32_t val;
      std::string err;
      ASSERT_FALSE(run(expr.c_str(), &val, &err)) << expr;
      EXPECT_EQ(val, static_cast<int32_t>(expected)) << expr;
      // Multiplied after the comparison, so that at the top of each round expected holds base to
      // the power exp.
      expected *= static_cast<uint32_t>(base);
    }
  }
}

// An exponent of 2^31 - 1 is far out of reach of the step-by-step comparison above, so the
// expected values come from arithmetic modulo 2^32.
TEST_F(EvalTest, HugeExponentIsExact) {
  int32_t val;
  std::string err;
  // pow(3, 2^31 - 1) mod 2^32, read as signed.
  ASSERT_FALSE(run("3 ** 2147483647", &val, &err));
  // 3 ** 2^30 is 1 modulo 2^32, so this power equals the inverse of 3. That is 2863311531, because
  // 3 * 2863311531 = 2 * 2^32 + 1; less 2^32 it reads as -1431655765.
  EXPECT_EQ(val, -1431655765);
  ASSERT_FALSE(run("-3 ** 2147483647", &val, &err));
  // The base is -3 and the exponent is odd, so the result is the previous one negated.
  EXPECT_EQ(val, 1431655765);
  ASSERT_FALSE(run("1 ** 2147483647", &val, &err));
  EXPECT_EQ(val, 1);
  ASSERT_FALSE(run("-1 ** 2147483647", &val, &err));
  EXPECT_EQ(val, -1);
}

// An expression that must fail, and the message chosen for it.
struct error_case {
  const char *expr;
  const char *message; // the text before ": EXPR"
};

// The same fault is named by where it occurs. An unreadable first token, as in "$" or "0r37:1", is
// a plain bad expression; after something has been read, as in "-$" or "1 + 0r37:1", it is bad
// input. A number ends at the first digit its radix lacks, so "09" is 0 followed by an excess 9.
// Syntax errors count even in a branch whose value is not needed: "1 || (" fails although "1 ||
// 1/0" does not.
constexpr error_case error_cases[] = {
    {"1/0", "divide by zero in eval"},
    {"0 ** 0", "divide by zero in eval"},
    {"0 || 1/0", "divide by zero in eval"},
    {"1 && 1/0", "divide by zero in eval"},
    {"1/0 && 0", "divide by zero in eval"},
    {"1%0", "modulo by zero in eval"},
    {"0 || 3%0", "modulo by zero in eval"},
    {"2 ** -1", "negative exponent in eval"},
    {"", "bad expression in eval"},
    {"   ", "bad expression in eval"},
    {"1 +", "bad expression in eval"},
    {"1 * )", "bad expression in eval"},
    {"()", "bad expression in eval"},
    {"$", "bad expression in eval"},
    {"0r37:1", "bad expression in eval"},
    {"0r0:1", "bad expression in eval"},
    {"0r16", "bad expression in eval"},
    {"0r:1", "bad expression in eval"},
    {"0r99999999999999999999:1", "bad expression in eval"},
    {"=", "bad expression in eval"},
    {"1 || (", "bad expression in eval"},
    {"1 || ", "bad expression in eval"},
    {"0 && 1 +", "bad expression in eval"},
    {"(1", "bad expression in eval (missing right parenthesis)"},
    {"((1)", "bad expression in eval (missing right parenthesis)"},
    {"(1 2)", "bad expression in eval (missing right parenthesis)"},
    {"(1 += 2)", "bad expression in eval (missing right parenthesis)"},
    {"1 + $", "bad expression in eval (bad input)"},
    {"1 $", "bad expression in eval (bad input)"},
    {"(1 $)", "bad expression in eval (bad input)"},
    {"($", "bad expression in eval (bad input)"},
    {"-$", "bad expression in eval (bad input)"},
    {"2 ** $", "bad expression in eval (bad input)"},
    {"0x1g", "bad expression in eval (bad input)"},
    {"1 + 0r37:1", "bad expression in eval (bad input)"},
    {"1 || $", "bad expression in eval (bad input)"},
    {"1 2", "bad expression in eval (excess input)"},
    {"09", "bad expression in eval (excess input)"},
    {"0b102", "bad expression in eval (excess input)"},
    {"1)", "bad expression in eval (excess input)"},
    {"(1))", "bad expression in eval (excess input)"},
    {"0r1:0110", "bad expression in eval (excess input)"},
};

TEST_F(EvalTest, ReportsErrors) {
  for (const error_case &c : error_cases) {
    // Left unset and not read: the test makes no demand on the value after a failure.
    int32_t val;
    std::string err;
    EXPECT_TRUE(run(c.expr, &val, &err)) << c.expr;
    EXPECT_EQ(err, std::string("qz: ") + c.message + ": " + c.expr + "\n")
        << c.expr;
    // These errors print a message but leave the exit status alone, unlike the invalid operators
    // tested further down.
    EXPECT_EQ(retcode, 0) << c.expr;
  }
}

// The simple path (a plain integer, or one or two binary operators between
// integers) must give what the parser gives wherever it answers, and leave
// to the parser everything else: other radixes, a third operator, signs
// next to signs, operators one character short of another, zero divisors.
TEST_F(EvalTest, SimplePathAgreesWithTheParser) {
  // A mix of plain decimals, values beyond 32 bits, other radixes and malformed or doubly signed
  // numbers, so that joining any two around an operator covers both sides of the shortcut's
  // limits. 31, 32 and 33 sit around the shift count's wrap.
  const char *numbers[] = {
      "0",           "7",          "-7",         "+7",          "2147483647",
      "-2147483648", "2147483648", "4294967297", "99999999999", "-1",
      "010",         "0x1F",       "0b1",        "08",          "- 3",
      "--3",         "+-3",        "3a",         "31",          "32",
      "33"};
  const char *ops[] = {"+",  "-",  "*",  "/",   "%",   "<<", ">>",
                       "<",  "<=", ">",  ">=",  "==",  "!=", "&",
                       "|",  "^",  "&&", "||",  "**",  "=",  "!",
                       "++", "--", "+=", "<<=", "===", "<>", "~"};
  const char *spaces[] = {"", " ", "\t\n "};
  // Counts the expressions a shortcut answered. Without the minimum checked at the end, shortcuts
  // that declined everything would pass.
  int taken = 0;
  auto check = [&](const std::string &expr) {
    // Differs from the start value of parsed, so a shortcut that claims an answer without storing
    // one cannot match by accident.
    int32_t fast = 12345;
    // The grouped form is tried when the simple one declines, and both work on the same variable.
    bool simple = evaluate_simple(expr.c_str(), &fast) ||
                  evaluate_grouped(expr.c_str(), &fast);
    int32_t parsed = 54321;
    ::testing::internal::CaptureStderr();
    // The parser runs even where the shortcuts decline, so its messages have to be captured to
    // keep them out of the test's output.
    bool failed = evaluate_parsed(expr.c_str(), &parsed);
    std::string err = ::testing::internal::GetCapturedStderr();
    // Combinations such as "7+=7" are invalid operators, for which the parser sets retcode.
    retcode = 0;
    if (!simple) {
      // A shortcut that declines must not have touched the result.
      EXPECT_EQ(fast, 12345) << expr;
      return;
    }
    taken++;
    EXPECT_FALSE(failed) << expr;
    // A shortcut gives no diagnostics, so it may answer only where the parser is silent too. "7=7"
    // has a value but also a warning, hence belongs to the parser.
    EXPECT_EQ(err, "") << expr;
    EXPECT_EQ(fast, parsed) << expr;
  };
  for (const char *a : numbers) {
    for (const char *s : spaces) {
      check(std::string(s) + a + s);
      for (const char *op : ops)
        for (const char *b : numbers)
          check(std::string(s) + a + s + op + s + b + s);
    }
  }
  // Two operators, each order of binding levels; a third one is the
  // parser's.
  for (const char *a : {"7", "-1", "0", "2147483647", "33"})
    for (const char *op1 : ops)
      for (const char *b : {"3", "-2147483648", "0"})
        for (const char *op2 : ops)
          for (const char *c : {"2", "-1"}) {
            // The spacing is uneven on purpose: the second operator touches the number after it,
            // so "-" before "-1" gives "7+ 3 --1", where the two signs run together.
            std::string e = std::string(a) + op1 + " " + b + " " + op2 + c;
            int32_t fast = 0, parsed = 1;
            // Only accepted expressions go on to the parser here, and those must be silent, so no
            // capture is needed.
            if (!evaluate_simple(e.c_str(), &fast))
              continue;
            taken++;
            EXPECT_FALSE(evaluate_parsed(e.c_str(), &parsed)) << e;
            EXPECT_EQ(fast, parsed) << e;
          }
  // Terms in parentheses as operands, and what the shortcut must leave to
  // the parser around them.
  for (const char *a : {"7", "-1", "0", "33"})
    for (const char *op1 : ops)
      for (const char *b : {"3", "-2147483648", "0"})
        for (const char *op2 : {"+", "-", "*", "/", "%", "<<", "<", "==", "&",
                                "^", "|", "&&", "||", "**", "="}) {
          check(std::string("(") + a + op1 + b + ") " + op2 + " 5");
          check(std::string("9") + op2 + "( " + a + " " + op1 + b + " )");
          check(std::string("(") + a + op1 + b + ")" + op2 + "(" + b + op2 + a +
                ")");
        }
  for (const char *e :
       {"(5)", "( 5 )", "((5))", "(1+2", "1+(2", "(1+2))", "(1+2)3", "-(1+2)",
        "+(1)", "(1+2+3+4)", "(1)(2)", "(1/0)+1", "2*(3%0)", "()", "( )",
        "(1+2)+(3*4)+5", "(1+2)+(3*4)+(5-6)", "1+(2*3)*4", "(-3)*(+4)"})
    check(e);
  // Signs right after an operator, and text after the expression.
  for (const char *e : {"5*-3",
                        "5+-3",
                        "5-+3",
                        "5<-3",
                        "5=-3",
                        "5==-3",
                        "5&-3",
                        "1 2",
                        "1+2 3",
                        "1+2)",
                        "(1+2",
                        "1+2+3",
                        "1+2*3+4",
                        "x",
                        "",
                        " ",
                        "1 +",
                        "+",
                        "-2147483648/-1",
                        "-2147483648%-1",
                        "7/0",
                        "7%0",
                        "-7/2",
                        "-7%2"})
    check(e);
  // The common forms take the simple path.
  EXPECT_GT(taken, 2000);
  int32_t v;
  // Here declining is itself a failure, whereas check() accepts it.
  for (const char *e : {"1", "-1", "12 + 30", "7 % 4", "3*100+5", "1 + 2 * 3",
                        "2 >= 1", "(13 + 16) % 4"})
    EXPECT_TRUE(evaluate_simple(e, &v) || evaluate_grouped(e, &v)) << e;
}

// Only an invalid operator makes the run fail.
TEST_F(EvalTest, InvalidOperatorSetsFailureStatus) {
  // "--1" is one invalid operator, while "- -1" with a space is two signs and evaluates to 1.
  const char *exprs[] = {"1 += 2", "--1",    "++1",     "1 -= 1",  "1 *= 2",
                         "1 /= 2", "1 %= 2", "1 <<= 2", "1 >>= 2", "1 &= 2",
                         "1 |= 2", "1 ^= 2", "1 + ++2", "(--1)"};
  for (const char *expr : exprs) {
    // Cleared for each expression, so that each one has to set the status by itself.
    retcode = 0;
    int32_t val;
    std::string err;
    EXPECT_TRUE(run(expr, &val, &err)) << expr;
    EXPECT_EQ(err, std::string("qz: invalid operator in eval: ") + expr + "\n")
        << expr;
    EXPECT_EQ(retcode, 1) << expr;
  }
}

TEST_F(EvalTest, LoneEqualsWarnsAndCompares) {
  // The warning does not quote the expression, so repeated warnings are identical lines.
  const std::string warning =
      "qz: Warning: recommend ==, not =, for equality operator\n";
  struct {
    const char *expr;
    int32_t value;
    // One per `=` evaluated: "1 = 1 = 1" groups as (1 = 1) = 1, giving 1 with two warnings.
    int warnings;
  } cases[] = {
      {"1 = 1", 1, 1},
      {"1 = 2", 0, 1},
      {"1 = 1 = 1", 1, 2},
      // Also inside a branch whose value is not used.
      {"0 && (2 = 2)", 0, 1},
      {"1 || 3 = 4", 1, 1},
  };
  suppress_warnings = 1; // the warning ignores -Q
  for (const auto &c : cases) {
    int32_t val;
    std::string err;
    EXPECT_FALSE(run(c.expr, &val, &err)) << c.expr;
    EXPECT_EQ(val, c.value) << c.expr;
    std::string expected;
    for (int i = 0; i < c.warnings; i++)
      expected += warning;
    EXPECT_EQ(err, expected) << c.expr;
  }

  // No warning when the right operand fails.
  int32_t val;
  std::string err;
  // The error stands alone in the output, so the warning has to wait until the right operand has
  // been evaluated.
  EXPECT_TRUE(run("1 = 1/0", &val, &err));
  EXPECT_EQ(err, "qz: divide by zero in eval: 1 = 1/0\n");
  EXPECT_TRUE(run("1 = ", &val, &err));
  EXPECT_EQ(err, "qz: bad expression in eval: 1 = \n");
}

// The builtins, called the way the expansion engine calls them.
class ArithBuiltinTest : public EvalTest {
protected:
  void SetUp() override {
    // The base fixture's state is set first, then the arena that takes the builtins' output.
    EvalTest::SetUp();
    obstack_init(&obs);
  }
  void TearDown() override {
    // A null object releases the whole arena. It cannot be used again until the next obstack_init,
    // and pointers into it are dead.
    obstack_free(&obs, nullptr);
    EvalTest::TearDown();
  }

  // Calls FUNC with the given arguments (the first is the macro name);
  // returns the expansion, with the diagnostics in *ERR.
  std::string call(builtin_func *func, std::vector<const char *> args,
                   std::string *err) {
    // Copies give the tokens writable, NUL-terminated texts that last until the builtin has
    // returned.
    std::vector<std::string> texts(args.begin(), args.end());
    // Sized in full before the loop takes addresses of its elements; growing it later would leave
    // argv with dangling pointers.
    std::vector<token_data> tokens(texts.size());
    std::vector<token_data *> argv;
    for (size_t i = 0; i < texts.size(); i++) {
      tokens[i].type = TOKEN_TEXT;
      token_set_text(&tokens[i], texts[i].data(), texts[i].size());
      argv.push_back(&tokens[i]);
    }
    ::testing::internal::CaptureStderr();
    // The count includes the macro name in argv[0].
    func(&obs, static_cast<int>(argv.size()), argv.data());
    *err = ::testing::internal::GetCapturedStderr();
    // Must be read before obstack_finish, which closes the object and starts a new, empty one.
    size_t len = obstack_object_size(&obs);
    // The builtin's output has no terminating NUL, so it is copied by length. That also lets an
    // empty expansion come back as "".
    std::string out(static_cast<char *>(obstack_finish(&obs)), len);
    return out;
  }

  struct obstack obs;
};

// The arguments after the name are expression, radix and minimum width. The width counts digits
// and not the sign, so -255 in radix 16 with width 4 is "-00ff". Radix 1 writes as many ones as
// the value, padded with zeros: -3 with width 5 is "-00111". Zero has no ones, so it shows as "0"
// from the default width of 1 and as nothing with width 0.
TEST_F(ArithBuiltinTest, EvalRadixAndWidth) {
  struct {
    std::vector<const char *> args;
    const char *out;
  } cases[] = {
      {{"eval", "255", "16"}, "ff"},
      {{"eval", "-255", "16", "4"}, "-00ff"},
      {{"eval", "-2147483648", "16"}, "-80000000"},
      {{"eval", "-2147483648", "2"}, "-10000000000000000000000000000000"},
      {{"eval", "7", "2", "8"}, "00000111"},
      {{"eval", "1", "", "5"}, "00001"},
      {{"eval", "-5", "10", "3"}, "-005"},
      {{"eval", "0", "10", "0"}, "0"},
      {{"eval", "35", "36"}, "z"},
      {{"eval", "5", "1"}, "11111"},
      {{"eval", "-3", "1", "5"}, "-00111"},
      {{"eval", "0", "1"}, "0"},
      {{"eval", "0", "1", "0"}, ""},
      {{"eval", "2", "1", "1"}, "11"},
      {{"eval", "1+1"}, "2"},
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(call(qz_eval, c.args, &err), c.out) << c.args[1];
    // Silence matters for the empty radix: it means 10 without a warning, whereas an empty width
    // is reported in the next test.
    EXPECT_EQ(err, "") << c.args[1];
  }
}

// Some messages come with a result and others replace it. Empty strings and excess arguments are
// reported and the expansion still appears; a bad radix, a negative width, a non-numeric argument
// or a failed expression leaves it empty.
TEST_F(ArithBuiltinTest, EvalWarnings) {
  struct {
    std::vector<const char *> args;
    const char *out;
    const char *err;
  } cases[] = {
      {{"eval", "1", "37"},
       "",
       "qz: radix 37 in builtin `eval' out of range\n"},
      {{"eval", "1", "0"}, "", "qz: radix 0 in builtin `eval' out of range\n"},
      // The expression is not evaluated after a bad radix.
      {{"eval", "1/0", "-1"},
       "",
       "qz: radix -1 in builtin `eval' out of range\n"},
      {{"eval", "1", "10", "-1"}, "", "qz: negative width to builtin `eval'\n"},
      {{"eval", ""}, "0", "qz: empty string treated as 0 in builtin `eval'\n"},
      {{"eval", "", "16", "3"},
       "000",
       "qz: empty string treated as 0 in builtin `eval'\n"},
      {{"eval", "1 +"}, "", "qz: bad expression in eval: 1 +\n"},
      {{"eval", "1", "x"}, "", "qz: non-numeric argument to builtin `eval'\n"},
      {{"eval", "1", "10", "x"},
       "",
       "qz: non-numeric argument to builtin `eval'\n"},
      {{"eval", "3", "10", ""},
       "3",
       "qz: empty string treated as 0 in builtin `eval'\n"},
      {{"eval", "1", "10", "1", "x"},
       "1",
       "qz: Warning: excess arguments to builtin `eval' ignored\n"},
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(call(qz_eval, c.args, &err), c.out) << c.args[1];
    // A separate statement after the call, because err is filled in by it.
    EXPECT_EQ(err, c.err) << c.args[1];
  }
}

// Both builtins wrap at the ends of the 32-bit range: incr of 2147483647 gives -2147483648, and
// decr goes back the other way. An empty argument counts as 0 with a warning, so incr yields 1.
TEST_F(ArithBuiltinTest, IncrDecr) {
  struct {
    builtin_func *func;
    std::vector<const char *> args;
    const char *out;
    const char *err;
  } cases[] = {
      {qz_incr, {"incr", "41"}, "42", ""},
      {qz_decr, {"decr", "0"}, "-1", ""},
      {qz_incr, {"incr", "2147483647"}, "-2147483648", ""},
      {qz_decr, {"decr", "-2147483648"}, "2147483647", ""},
      {qz_incr,
       {"incr", "x"},
       "",
       "qz: non-numeric argument to builtin `incr'\n"},
      {qz_incr,
       {"incr", ""},
       "1",
       "qz: empty string treated as 0 in builtin `incr'\n"},
      {qz_decr,
       {"decr", "5", "6"},
       "4",
       "qz: Warning: excess arguments to builtin `decr' ignored\n"},
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(call(c.func, c.args, &err), c.out) << c.args[1];
    EXPECT_EQ(err, c.err) << c.args[1];
  }
}

} // namespace
