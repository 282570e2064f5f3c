// The printf-like engine of the format builtin.  Each conversion is checked
// against what it may be combined with, rebuilt in a canonical form and
// handed to the formatting facility; numbers are never formatted here.

#include "format.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "diag.h"
#include "fuzz_charge.h"
#include "output.h"
#include "qz.h"
#include "xalloc.h"

namespace {

// Flag bits seen in one conversion directive.
enum {
  THOUSANDS = 1, // '
  PLUS = 2,      // +
  MINUS = 4,     // -
  SPACE = 8,     // ' '
  ZERO = 16,     // 0
  ALT = 32       // #
};

enum format_datatype { CHAR, INT, LONG, DOUBLE, STR };

// Conversions still acceptable for the directive being read.
struct conversion_set {
  bool ok[128];

  void reset() {
    for (bool &b : ok)
      b = false;
    allow("csdiouxXaAeEfFgG");
  }
  void allow(const char *convs) {
    for (; *convs; convs++)
      ok[static_cast<unsigned char>(*convs)] = true;
  }
  void remove(const char *convs) {
    for (; *convs; convs++)
      ok[static_cast<unsigned char>(*convs)] = false;
  }
  bool accepts(char c) const {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 128 && ok[u];
  }
};

// What each flag means for the directive: its bit, and the conversions it
// cannot be combined with. In the order flags are written back into the
// directive.
struct flag_rule {
  char ch;
  int bit;
  const char *excludes;
};
constexpr flag_rule flag_rules[] = {
    {'\'', THOUSANDS, "csoxXaAeE"}, {'+', PLUS, "csouxX"}, {'-', MINUS, ""},
    {' ', SPACE, "csouxX"},         {'0', ZERO, "cs"},     {'#', ALT, "csdiu"},
};

// The value arguments, taken in order. Values past the last argument read
// as 0 or "" without any warning.
struct value_reader {
  int argc;
  token_data **argv;
  int next = 1;

  const char *text() {
    return next < argc ? token_text(argv[next++]) : nullptr;
  }
  int int_value() {
    const char *s = text();
    return s ? arg_int(s) : 0;
  }
  long long_value() {
    const char *s = text();
    return s ? arg_long(s) : 0;
  }
  double double_value() {
    const char *s = text();
    return s ? arg_double(s) : 0.0;
  }
};

// One directive rebuilt in canonical form: '%', the flags, '*', '.*', up to
// two length characters, the conversion and the NUL; and the values of its
// width and precision.
struct directive {
  char spec[14];
  int width;
  int prec;
  format_datatype datatype;
};

} // namespace

// Reads a run of decimal digits at *F.  Wraps rather than overflowing; what
// an absurd width then does is up to asprintf.
static int read_count(const char *&f) {
  uint32_t n = 0;
  while (*f >= '0' && *f <= '9')
    n = n * 10 + static_cast<uint32_t>(*f++ - '0');
  return static_cast<int>(n);
}

#ifdef QZ_FUZZING
static size_t field_size(int n) {
  return n < 0 ? static_cast<size_t>(-static_cast<long>(n))
               : static_cast<size_t>(n);
}
#endif

int arg_int(const char *str) {
  if (*str == '\0') {
    qz_error(warning_status, 0, "empty string treated as 0");
    return 0;
  }
  char *endp;
  errno = 0;
  long value = strtol(str, &endp, 10);
  if (*endp != '\0')
    qz_error(warning_status, 0, "non-numeric argument %s", str);
  else if (isspace(static_cast<unsigned char>(*str)))
    qz_error(warning_status, 0, "leading whitespace ignored");
  else if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    qz_error(warning_status, 0, "numeric overflow detected");
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

long arg_long(const char *str) {
  if (*str == '\0') {
    qz_error(warning_status, 0, "empty string treated as 0");
    return 0;
  }
  char *endp;
  errno = 0;
  long value = strtol(str, &endp, 10);
  if (*endp != '\0')
    qz_error(warning_status, 0, "non-numeric argument %s", str);
  else if (isspace(static_cast<unsigned char>(*str)))
    qz_error(warning_status, 0, "leading whitespace ignored");
  else if (errno == ERANGE)
    qz_error(warning_status, 0, "numeric overflow detected");
  return value;
}

double arg_double(const char *str) {
  if (*str == '\0') {
    qz_error(warning_status, 0, "empty string treated as 0");
    return 0.0;
  }
  char *endp;
  errno = 0;
  double value = strtod(str, &endp);
  if (*endp != '\0')
    qz_error(warning_status, 0, "non-numeric argument %s", str);
  else if (isspace(static_cast<unsigned char>(*str)))
    qz_error(warning_status, 0, "leading whitespace ignored");
  else if (errno == ERANGE)
    qz_error(warning_status, 0, "numeric overflow detected");
  return value;
}

// Reads the flags at F, taking out of CONV what they exclude; returns their
// bits.
static int read_flags(const char *&f, conversion_set &conv) {
  int flags = 0;
  for (;; f++) {
    const flag_rule *rule = nullptr;
    for (const flag_rule &r : flag_rules)
      if (r.ch == *f)
        rule = &r;
    if (rule == nullptr)
      return flags; // the terminating character stays unread
    flags |= rule->bit;
    conv.remove(rule->excludes);
  }
}

static format_datatype datatype_of(char c, bool lflag) {
  switch (c) {
  case 'c':
    return CHAR;
  case 's':
    return STR;
  case 'd':
  case 'i':
  case 'o':
  case 'u':
  case 'x':
  case 'X':
    return lflag ? LONG : INT;
  default:
    return DOUBLE;
  }
}

// Reads the directive after its '%' at F into D, taking the values of a '*'
// width or precision from VALUES. False, with F on the conversion, when that
// is not acceptable with what came before it.
static bool read_directive(const char *&f, value_reader &values, directive &d) {
  conversion_set conv;
  conv.reset();
  int flags = read_flags(f, conv);
  char *p = d.spec;
  *p++ = '%';
  for (const flag_rule &fl : flag_rules)
    if (flags & fl.bit)
      *p++ = fl.ch;
  *p++ = '*';

  if (*f == '*') {
    f++;
    d.width = values.int_value();
  } else {
    d.width = read_count(f);
  }

  d.prec = -1;
  if (*f == '.') {
    conv.remove("c");
    f++;
    if (*f == '*') {
      f++;
      d.prec = values.int_value();
    } else {
      d.prec = read_count(f);
    }
  }

  bool lflag = false;
  char length[3] = "";
  if (*f == 'l') {
    lflag = true;
    conv.remove("cs");
    length[0] = *f++;
  } else if (*f == 'h') {
    conv.remove("csaAeEfFgG");
    length[0] = *f++;
    if (*f == 'h')
      length[1] = *f++;
  }

  char c = *f;
  if (!conv.accepts(c))
    return false;
  f++;

  d.datatype = datatype_of(c, lflag);
  if (d.datatype != CHAR) {
    *p++ = '.';
    *p++ = '*';
  }
  for (const char *l = length; *l; l++)
    *p++ = *l;
  *p++ = c;
  *p = '\0';
  return true;
}

// Formats D with its value from VALUES and appends the result to OBS. Most
// results are short: formatted into a buffer here, and only a longer one, or
// a failure, once more by asprintf. Like the text asprintf gives, the result
// ends at its first NUL (from %c of 0).
static void print_directive(struct obstack *obs, const directive &d,
                            value_reader &values) {
  // A width of -2^31 is a left-justified field of 2^31 bytes: refused before
  // the formatting facility spends that memory only to fail.
  if (d.width == INT_MIN)
    qz_error(EXIT_FAILURE, 0, "ERROR: formatted text longer than %d bytes",
             INT_MAX);
#ifdef QZ_FUZZING
  // A field that wide is that many bytes to fill and keep: the fuzz
  // harness ends the run first when they would spend its budget.
  qz_fuzz_allocating(field_size(d.width) + field_size(d.prec));
#endif

  char small[256];
  char *str = nullptr;
  auto print = [&](auto... vals) -> int {
    int n = snprintf(small, sizeof small, d.spec, d.width, vals...);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
      str = small;
      return n;
    }
    errno = 0;
    return asprintf(&str, d.spec, d.width, vals...);
  };
  int result;
  switch (d.datatype) {
  case CHAR:
    result = print(values.int_value());
    break;
  case INT:
    result = print(d.prec, values.int_value());
    break;
  case LONG:
    result = print(d.prec, values.long_value());
    break;
  case DOUBLE:
    result = print(d.prec, values.double_value());
    break;
  default: { // STR
    const char *s = values.text();
    result = print(d.prec, s ? s : "");
    break;
  }
  }

  if (result < 0) {
    if (errno == ENOMEM)
      xalloc_die();
    // The formatting facility counts in int.
    if (errno == EOVERFLOW)
      qz_error(EXIT_FAILURE, 0, "ERROR: formatted text longer than %d bytes",
               INT_MAX);
    return; // any other failure drops the directive
  }
  obstack_grow(obs, str, strlen(str));
  if (str != small)
    free(str);
}

void expand_format(struct obstack *obs, int argc, token_data **argv) {
  const char *format = argc > 0 ? token_text(argv[0]) : "";
  const char *f = format;
  value_reader values{argc, argv};

  for (;;) {
    const char *percent = strchr(f, '%');
    if (percent == nullptr) {
      obstack_add_string(obs, f);
      return;
    }
    obstack_grow(obs, f, percent - f);
    f = percent + 1;

    if (*f == '%') {
      obstack_1grow(obs, '%');
      f++;
      continue;
    }

    directive d;
    if (!read_directive(f, values, d)) {
      qz_error(warning_status, 0, "Warning: unrecognized specifier in `%s'",
               format);
      if (*f == '\0')
        return;
      f++;
      continue;
    }
    print_directive(obs, d, values);
  }
}
